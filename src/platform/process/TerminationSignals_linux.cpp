// Termination signals through signalfd(2); waits through poll(2).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {
namespace {

// Termination signals are blocked and read from a descriptor, and one poll loop waits on that
// descriptor, the caller's own and a deadline together. wait() reports a termination only after
// watch() has succeeded; until then it polls just the caller's descriptor and the clock. Blocking,
// receiving and unblocking share one signal set, so the three cannot drift apart.
sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// Milliseconds for poll(2), rounded up so that a wait never ends early; -1 waits for ever.
int pollTimeout(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap keeps the count within poll's int. A wait of 2'000'000'000 ms is cut to half that, and
  // wait() polls again for the rest.
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

}  // namespace

Result<void> TerminationSignals::watch() {
  if (fd_) return {};
  const sigset_t set = terminationSet();
  // Blocking comes first, because an unblocked signal would take its default action instead of
  // staying pending for the descriptor.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return lastError("sigprocmask");
  fd_.reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_) {
    const SystemError error = lastError("signalfd");
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return error;
  }
  return {};
}

bool TerminationSignals::takeSignal() {
  if (!fd_) return false;
  // The descriptor is non-blocking, so with nothing pending the read fails at once and gives
  // false.
  signalfd_siginfo info;
  return ::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

Wake TerminationSignals::wait(int fd, std::optional<double> timeout) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) {
    const double seconds = std::isfinite(*timeout) && *timeout > 0 ? *timeout : 0;
    deadline = std::chrono::steady_clock::now() +
               std::chrono::ceil<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds > 1e9 ? 1e9 : seconds));
  }
  for (;;) {
    pollfd fds[2];
    nfds_t count = 0;
    if (fd_) fds[count++] = {fd_.get(), POLLIN, 0};
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    const int ready = ::poll(count ? fds : nullptr, count, pollTimeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Wake::timedOut;  // unreachable with valid descriptors; do not spin
    }
    if (ready == 0) {
      if (pollTimeout(deadline) == 0) return Wake::timedOut;
      continue;
    }
    // The signal's entry is looked at first, so a termination wins when both descriptors are
    // ready.
    if (fd_ && fds[0].revents != 0) {
      if (takeSignal()) return Wake::terminated;
      if (fd < 0) continue;  // spurious wake-up
    }
    if (fd >= 0 && fds[count - 1].revents != 0) return Wake::ready;
  }
}

}  // namespace tarnwick
