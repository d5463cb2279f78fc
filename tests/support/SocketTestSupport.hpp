// Helpers of the socket tests: file modes, raw socket clients, waiting for a condition, and
// running a piece of code as another user in a forked child.
#pragma once

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/Request.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick::testing {

/// The uid a forked child drops to when a test needs a second user.
inline constexpr uid_t kOtherUid = 65534;

/// The permission bits of the entry at `path` (links not followed), or -1 when there is none.
inline int fileMode(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

inline bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

/// The bytes of the file at `path`, or nothing when there is no such file.
inline std::optional<std::string> contents(const std::string& path) {
  if (!exists(path)) return std::nullopt;
  return readFile(path);
}

/// Polls `condition` until it holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& condition) {
  return ChildProcess::eventually(condition, std::chrono::seconds(30));
}

/// Runs `body` in a forked child that has dropped to `uid`; returns the child's exit status
/// (body's result), or -1 when the child did not exit normally or could not drop its rights.
inline int runAsUser(uid_t uid, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

/// A raw client connection that gives up waiting for the server after a generous timeout.
inline UniqueFd connectTo(const std::string& path) {
  Result<UniqueFd> connected = connectSocket(path);
  UniqueFd fd = connected ? std::move(connected).value() : UniqueFd();
  const timeval timeout{20, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

inline bool sendBytes(const UniqueFd& fd, const std::string& bytes) {
  return ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

/// Whether the server closed the connection (waiting up to the receive timeout).
inline bool closedByServer(const UniqueFd& fd) {
  char byte;
  const ssize_t count = ::read(fd.get(), &byte, 1);
  return count == 0 || (count < 0 && errno == ECONNRESET);
}

}  // namespace tarnwick::testing
