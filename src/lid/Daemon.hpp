// Daemon mode: the root poll loop that holds the sleep override on while the lease allows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/HeatGuard.hpp"
#include "lid/LidSetup.hpp"
#include "lid/SwitchPacing.hpp"

namespace tarnwick {

/// One switch of the override: the state asked for and how the switch ended.
struct OverrideSwitch {
  bool disabled;  // true: sleep disabled (override on)
  ToolOutcome outcome;
  bool operator==(const OverrideSwitch&) const = default;
};

/// What one poll did, in order: the lines it logged and the switches it made.
struct PollReport {
  std::vector<std::string> logged;
  std::vector<OverrideSwitch> switched;
  /// A termination signal cut the switch or the reading of the leases short; the loop ends.
  bool terminated = false;
  /// The pause before the next poll: the poll interval, or less when the chosen lease's next
  /// deadline (lid/CurrentDecision.hpp) or the heat guard's comes sooner.
  Seconds pause = 0;
  bool operator==(const PollReport&) const = default;
};

/// The exit status when the daemon refuses to start: the termination signals could not be watched,
/// so a stop could leave the override on.
inline constexpr int kDaemonCannotWatchTermination = 1;

/// The daemon: remembers whether it has switched the override on and the last verdict it logged.
class Daemon {
 public:
  explicit Daemon(DaemonSetup setup);

  /// One poll: sets the folder watches, takes the current decision, switches the override on for
  /// keepAwake when this daemon has not, off for allowSleep when it has; logs the switch (a failure
  /// to switch on at every try) and then the verdict when it differs from the last one logged. A
  /// switch-on waits kSwitchOnAfterOff after a switch-off and the poll interval after a failed
  /// switch-on; the pause then ends when that wait does.
  ///
  /// Beside the decision, the heat guard (lid/HeatGuard.hpp) looks at the lid and, while it is
  /// closed, the thermal zones. When it trips with the override on, the override goes off with
  /// its own line ("lid override off: too hot (…)"); while it holds, keepAwake switches nothing on.
  /// When it lets go it says so once ("lid override allowed again: cooled down"), and the decision
  /// switches as usual. The verdict lines are the decision's alone.
  PollReport step();

  /// Forces the override off and watches the termination signals. When they cannot be watched, logs
  /// why and returns kDaemonCannotWatchTermination without polling. Otherwise logs the start lines,
  /// steps with a pause after each until a termination signal, switches the
  /// override off through the run that no further signal cuts short (at most
  /// kFinalSwitchOffLimit) and returns 0. Each pause is the one the poll reported; the setup's
  /// pause may end sooner when a lease folder changes.
  int run();

 private:
  // Switches the override and adds the switch to `report`.
  ToolOutcome switchOverride(bool disabled, PollReport& report) const;
  // The poll interval, or the time from now to `lease`'s next deadline after `started` when that is
  // sooner (none when it has passed).
  Seconds pauseAfter(const std::optional<LidLease>& lease, Instant started) const;
  // Logs `line` and adds it to `report`.
  void say(std::string line, PollReport& report) const;
  // The start lines, with the failure to open the socket for the people's leases, if any.
  void logStart(const Result<void>& intake) const;

  DaemonSetup setup_;
  bool applied_ = false;
  SwitchPacing pacing_;
  HeatGuard heat_;
  std::optional<std::string> lastReason_;
};

}  // namespace tarnwick
