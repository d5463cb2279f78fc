// The relay agent's start-up and its log file.
#include "relay/Relay.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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

/// Milliseconds for poll(2) from `now` until `at`, rounded up; 0 when it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point at,
                      std::chrono::steady_clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - now);
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
}

/// The earlier of two poll(2) timeouts, -1 being none.
int earlier(int first, int second) {
  if (first < 0) return second;
  if (second < 0) return first;
  return std::min(first, second);
}

}  // namespace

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

Relay::Relay(RelaySetup setup)
    : setup_(std::move(setup)),
      receiver_(setup_.copy, setup_.uid, setup_.log, setup_.clock, setup_.copyFolder),
      agent_(receiver_, setup_.leaseFile, setup_.clock, setup_.log),
      nextPass_(SteadyClock::now()) {
  setup_.log("relay started for uid " + std::to_string(setup_.uid) + " -> " +
             escapeLogText(receiver_.destination()));
  if (!setup_.handoverSocket.empty()) {
    link_.emplace(setup_.handoverSocket, setup_.log);
    // Every change of the copy goes to the daemon in the loop turn that makes it, before the
    // file is written, so the daemon's lock does not wait on the write.
    receiver_.copy().onChange(
        [this](std::optional<std::string_view> bytes) { link_->handOver(bytes); });
  }

  std::vector<std::string> names;
  for (const std::string_view group : LeaseRelayService::groups)
    names.push_back(LeaseRelayService::name(group));
  Listeners listeners = openListeners(names, setup_.activated, setup_.xdgRuntimeDir, setup_.uid);
  for (const ListenerFailure& failure : listeners.failed)
    setup_.log(failureLine("cannot listen on " + escapeLogText(failure.serviceName),
                           failure.error.code.message()));
  if (listeners.open.empty()) return;

  std::string listening;
  for (const Listener& listener : listeners.open)
    listening += (listening.empty() ? "" : ", ") + escapeLogText(listener.serviceName);
  connections_.emplace(receiver_.connections(std::move(listeners.open)));
  setup_.log("listening on " + listening);
}

// Members are destroyed in reverse order, so server_ goes before the receiver_ its callbacks use.
Relay::~Relay() = default;

bool Relay::turn(int longest) {
  fds_.clear();
  const int signals = setup_.signals ? setup_.signals->fd() : -1;
  if (signals >= 0) fds_.push_back({signals, POLLIN, 0});
  // Changes held back by their spacing are left unread until then, so they do not spin the loop.
  std::optional<std::size_t> watchAt;
  if (watch_ && !changesAt_) {
    watchAt = fds_.size();
    fds_.push_back({watch_->fd(), POLLIN, 0});
  }
  if (connections_) connections_->addTo(fds_);
  if (link_) link_->addTo(fds_);

  SteadyClock::time_point now = SteadyClock::now();
  int timeout = millisecondsUntil(changesAt_ ? std::min(nextPass_, *changesAt_) : nextPass_, now);
  if (connections_) timeout = earlier(timeout, connections_->timeout());
  timeout = earlier(timeout, longest);
  if (::poll(fds_.data(), fds_.size(), timeout) < 0)
    for (pollfd& fd : fds_) fd.revents = 0;  // EINTR, or a transient shortage: a turn with nothing
  if (signals >= 0 && fds_[0].revents != 0 && setup_.signals->takeSignal()) return false;

  now = SteadyClock::now();
  // The first change after a quiet spell is read at once, later ones when their spacing allows.
  if (watchAt && fds_[*watchAt].revents != 0)
    changesAt_ = now + std::chrono::ceil<SteadyClock::duration>(
                           std::chrono::duration<double>(spacing_.holdAt(now)));
  const std::optional<Instant> received = receiver_.lastReceived();
  if (connections_) connections_->serve(fds_);
  if (link_) link_->serve(fds_);
  // A lease the app sent is logged as it arrives, not at the next pass.
  if (receiver_.lastReceived() != received && receiver_.lastReceived()) agent_.step();

  now = SteadyClock::now();
  if (changesAt_ && now >= *changesAt_) {
    spacing_.readAt(now);
    watch_->drain();
    relist_ = true;
    changesAt_.reset();
    nextPass_ = now;
  }
  if (now >= nextPass_) pass();
  return true;
}

void Relay::pass() {
  agent_.step();
  if (link_) link_->retry();
  // A folder newly watched may have changed before its watch began: the next pass comes at once.
  nextPass_ = watchFolders()
                  ? SteadyClock::now()
                  : SteadyClock::now() + std::chrono::ceil<SteadyClock::duration>(
                                             std::chrono::duration<double>(kRelayPollInterval));
}

bool Relay::watchFolders() {
  if (!setup_.sourceFolders) return false;
  if (!watchTried_) {
    watchTried_ = true;
    Result<FolderWatch> opened = FolderWatch::open(FolderWatch::Links::follow);
    if (opened)
      watch_.emplace(std::move(opened).value());
    else
      setup_.log("cannot watch the lease's folders (" + escapeLogText(opened.error().message()) +
                 "); only the pauses' ends wake it");
  }
  if (!watch_ || !relist_) return false;
  relist_ = false;
  // A folder made between the listing and its watch shows in the next listing; a few rounds
  // settle any burst of them.
  bool fresh = false;
  for (int round = 0; round < 4 && watch_->watchOnly(setup_.sourceFolders()); ++round) fresh = true;
  return fresh;
}

}  // namespace tarnwick
