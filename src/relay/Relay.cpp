// The relay agent's start-up and its log file.
#include "relay/Relay.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/lid/LeaseRelay.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {

namespace {

/// Makes the folders leading to `path`'s parent, as `mkdir -p` would.
void makeParentFolders(const std::string& path) {
  // The search starts at index 1 so the leading "/" is skipped: "/a/b/c.log" makes "/a", then
  // "/a/b", and never the file's own name. Results are ignored, since a folder that already exists
  // fails too and a real failure shows when the caller opens the file.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
}

}  // namespace

std::string relayedCopyPath(const std::string& relayDirectory, uid_t uid) {
  return relayDirectory + "/" + std::to_string(uid) + ".json";
}

Result<void> redirectStandardError(const std::string& logPath) {
  int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  // O_CREAT already makes a missing file, so ENOENT here points to a missing folder; other errors
  // are not retried.
  if (fd < 0 && errno == ENOENT) {
    makeParentFolders(logPath);
    fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) return lastError("open");
  Result<void> redirected;
  // The error is taken before close, which may change errno.
  if (::dup2(fd, STDERR_FILENO) < 0) redirected = lastError("dup2");
  ::close(fd);
  return redirected;
}

// Members are built in declaration order: receiver_ reads setup_, and agent_ keeps a reference to
// receiver_.
Relay::Relay(RelaySetup setup)
    : setup_(std::move(setup)),
      receiver_(setup_.copy, setup_.uid, setup_.log, setup_.clock, setup_.copyFolder),
      agent_(receiver_, setup_.leaseFile, setup_.clock, setup_.log) {
  setup_.log("relay started for uid " + std::to_string(setup_.uid) + " -> " +
             escapeLogText(receiver_.destination()));

  std::vector<std::string> names;
  for (const std::string_view group : LeaseRelayService::groups)
    names.push_back(LeaseRelayService::name(group));
  Listeners listeners = openListeners(names, setup_.activated, setup_.xdgRuntimeDir, setup_.uid);
  for (const ListenerFailure& failure : listeners.failed)
    setup_.log("cannot listen on " + escapeLogText(failure.serviceName) + ": " +
               escapeLogText(failure.error.code.message()));
  // Without a listener server_ stays null, and the loop can still relay from the lease file.
  if (listeners.open.empty()) return;

  std::string listening;
  // The names are joined now because serve takes the listeners away.
  for (const Listener& listener : listeners.open)
    listening += (listening.empty() ? "" : ", ") + escapeLogText(listener.serviceName);
  Result<std::unique_ptr<MessageServer>> server = receiver_.serve(std::move(listeners.open));
  if (!server) {
    setup_.log("cannot listen on " + listening + ": " +
               escapeLogText(server.error().code.message()));
    return;
  }
  server_ = std::move(server).value();
  setup_.log("listening on " + listening);
}

// Members are destroyed in reverse order, so server_ goes before the receiver_ its callbacks use.
Relay::~Relay() = default;

}  // namespace tarnwick
