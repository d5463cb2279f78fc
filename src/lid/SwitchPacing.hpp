// How soon the daemon may switch the override on: a user who writes and removes a lease in a loop
// would otherwise flip the lock, and everything each flip costs the login manager and the log, as
// fast as the files change. Switching off is never held back.
#pragma once

#include <optional>

#include "core/base/Time.hpp"

namespace tarnwick {

/// The least time from a switch-off to the next switch-on.
inline constexpr Seconds kSwitchOnAfterOff = 1;

/// Remembers the last switch-off and the last refused switch-on.
class SwitchPacing {
 public:
  /// A refused switch-on is tried again `retryInterval` later at the soonest.
  explicit SwitchPacing(Seconds retryInterval) : retryInterval_(retryInterval) {}

  /// The seconds from `now` until a switch-on may be tried; 0 when it may be now.
  Seconds waitBeforeOn(Instant now) const;

  void switchedOff(Instant at) { off_ = at; }
  /// A switch-on at `at` that failed (`failed`) or took.
  void triedOn(Instant at, bool failed) { refused_ = failed ? std::optional(at) : std::nullopt; }

 private:
  Seconds retryInterval_;
  std::optional<Instant> off_;
  std::optional<Instant> refused_;
};

}  // namespace tarnwick
