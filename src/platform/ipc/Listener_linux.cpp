// Listening sockets on Linux: bound in the runtime directory or adopted from socket activation.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"
#include "platform/ipc/UnixAddress.hpp"

namespace tarnwick {

namespace {

// Turns service names into listening sockets, either adopted from the service manager or bound in
// the runtime directory. activatedSockets parses the manager's strings into pairs of name and
// descriptor; openListeners looks each service name up among them, passes a match to adopt and
// sends other names to listenAt. Before it replaces a socket file, listenAt asks listeningProcess
// whether a server still answers there. A name that fails is recorded with its error and the
// remaining names are still tried.
template <class Integer>
bool parseInteger(const char* text, Integer& value) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, value);
  // The whole text has to be the number: "12x" stops before the x and is refused, as is a value
  // too large for Integer.
  return error == std::errc() && at == end;
}

/// Makes a handed-over descriptor ready for the server: a listening Unix stream socket,
/// non-blocking and close-on-exec.
Result<void> adopt(int fd) {
  const SystemError notListening{IpcError::notListeningSocket, "adopt"};
  int type = 0;
  int accepting = 0;
  socklen_t length = sizeof type;
  sockaddr_storage address{};
  socklen_t addressLength = sizeof address;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    return notListening;
  // getsockopt writes the size it returned into length, so it is set again before the next call.
  length = sizeof accepting;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || accepting == 0)
    return notListening;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
      address.ss_family != AF_UNIX)
    return notListening;
  const int flags = ::fcntl(fd, F_GETFL);
  // F_SETFL replaces the status flags, so the current ones are read first and kept.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return lastError("fcntl");
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return lastError("fcntl");
  return {};
}

/// Whether a server listens on the socket at `address`: connected to, it says which process made
/// the listener (SO_PEERCRED), or 0 when its queue is full; nothing when no one listens (a socket
/// left behind by a run that ended) or the socket cannot be reached.
std::optional<pid_t> listeningProcess(const sockaddr_un& address) {
  // Non-blocking, so that a server whose queue is full gives EAGAIN at once instead of holding up
  // the start.
  const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!probe) return std::nullopt;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return errno == EAGAIN ? std::optional<pid_t>(0) : std::nullopt;
  ucred peer{};
  socklen_t length = sizeof peer;
  // The connection succeeded, so a server is there even if its process stays unknown: 0 is a
  // present value, not "nothing".
  if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  return peer.pid;
}

}  // namespace

Result<UniqueFd> adoptListener(int fd) {
  // Owned before the checks, so that each failing return closes the descriptor.
  UniqueFd held(fd);
  if (const Result<void> adopted = adopt(fd); !adopted) return adopted.error();
  return held;
}

Result<UniqueFd> listenAt(const std::string& path) {
  const Result<sockaddr_un> address = unixAddress(path);
  if (!address) return address.error();

  struct stat status {};
  // lstat looks at the entry itself: a symbolic link, even one to a socket, is not S_ISSOCK and is
  // left alone. When lstat fails, for a missing file above all, bind reports whatever is wrong.
  if (::lstat(path.c_str(), &status) == 0) {
    if (!S_ISSOCK(status.st_mode))
      return SystemError{std::make_error_code(std::errc::file_exists), path};
    // Another server's socket is never taken from it: it would keep running, unreachable.
    if (const std::optional<pid_t> server = listeningProcess(*address))
      return SystemError{std::make_error_code(std::errc::address_in_use),
                         path + " is served by " +
                             (*server > 0 ? "process " + std::to_string(*server)
                                          : std::string("another process"))};
    // bind refuses a path that exists, even a dead socket's, so the file has to go first. ENOENT
    // means it vanished since lstat, which serves as well.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return lastError("unlink " + path);
  }

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return lastError("socket");
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return lastError("bind " + path);
  if (::listen(fd.get(), SOMAXCONN) != 0) return lastError("listen " + path);
  return fd;
}

std::vector<ActivatedSocket> activatedSockets(const char* listenPid, const char* listenFds,
                                              const char* listenFdNames, pid_t self, int firstFd) {
  pid_t pid = 0;
  int count = 0;
  // Environment variables pass on to child processes, so a pid other than our own means the
  // descriptors were meant for another process.
  if (!parseInteger(listenPid, pid) || pid != self) return {};
  if (!parseInteger(listenFds, count) || count <= 0 || count > 4096) return {};

  std::vector<ActivatedSocket> sockets;
  std::string_view names = listenFdNames != nullptr ? listenFdNames : "";
  for (int i = 0; i < count; ++i) {
    const std::size_t colon = names.find(':');
    sockets.push_back({std::string(names.substr(0, colon)), firstFd + i});
    // With "a:b", a count of 3 and firstFd 3, the pairs are a with 3, b with 4 and the empty name
    // with 5: once the names run out, the view stays empty.
    names = colon == std::string_view::npos ? std::string_view() : names.substr(colon + 1);
  }
  return sockets;
}

Listeners openListeners(std::span<const std::string> serviceNames,
                        const std::vector<ActivatedSocket>& activated, const char* xdgRuntimeDir,
                        uid_t uid) {
  Listeners result;
  std::optional<Result<std::string>> directory;  // looked up at the first name not handed over
  for (const std::string& name : serviceNames) {
    // The first match wins when several handed-over sockets share a name.
    const auto handed = std::find_if(activated.begin(), activated.end(),
                                     [&](const ActivatedSocket& s) { return s.name == name; });
    if (handed != activated.end()) {
      if (const Result<void> adopted = adopt(handed->fd); !adopted)
        result.failed.push_back({name, adopted.error()});
      else
        result.open.push_back({name, UniqueFd(handed->fd)});
      continue;
    }
    // The outcome is kept, failure included: the directory is looked up at most once, and after a
    // failure each further name without a handed-over socket gets the same error.
    if (!directory) directory = userRuntimeDirectory(xdgRuntimeDir, uid, true);
    if (!*directory) {
      result.failed.push_back({name, directory->error()});
      continue;
    }
    Result<UniqueFd> fd = listenAt(socketPath(directory->value(), name));
    if (fd)
      result.open.push_back({name, std::move(fd).value()});
    else
      result.failed.push_back({name, fd.error()});
  }
  return result;
}

}  // namespace tarnwick
