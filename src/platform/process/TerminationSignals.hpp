// SIGTERM, SIGINT and SIGHUP delivered as a readable descriptor, so a waiting loop wakes and does
// the work itself; no code runs in a signal handler.
#pragma once

#include <optional>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// What ended a wait.
enum class Wake { timedOut, ready, terminated };

/// The termination signals of one process. Until watch() they keep their default actions.
class TerminationSignals {
 public:
  /// Blocks SIGTERM, SIGINT and SIGHUP and starts receiving them on a descriptor. Call it while the
  /// process has a single thread. On an error the signals keep their defaults, so one of them still
  /// ends the process at once.
  Result<void> watch();
  bool watching() const { return static_cast<bool>(fd_); }
  /// The descriptor that turns readable when a signal has arrived (invalid until watch()), for a
  /// loop that waits on more than one descriptor; takeSignal() then consumes it.
  int fd() const { return fd_.get(); }
  /// Consumes one pending termination signal; false when none was pending.
  bool takeSignal();

  /// Waits until `fd` (none when negative) is readable, a termination signal arrives (which is
  /// consumed) or `timeout` seconds pass (never when absent). Interrupted system calls are resumed
  /// with the time that is left.
  Wake wait(int fd, std::optional<double> timeout);

 private:
  UniqueFd fd_;
};

}  // namespace tarnwick
