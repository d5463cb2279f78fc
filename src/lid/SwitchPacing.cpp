// The waits before a switch-on.
#include "lid/SwitchPacing.hpp"

#include <algorithm>

namespace tarnwick {
namespace {

// What is left of `least` seconds since `since` at `now`; 0 when they have passed, or when the
// clock went back past `since` (a wait is never stretched by a clock set back).
Seconds leftOf(const std::optional<Instant>& since, Seconds least, Instant now) {
  if (!since) return 0;
  const Seconds gone = secondsBetween(now, *since);
  return gone < 0 || gone >= least ? 0 : least - gone;
}

}  // namespace

Seconds SwitchPacing::waitBeforeOn(Instant now) const {
  return std::max(leftOf(off_, kSwitchOnAfterOff, now), leftOf(refused_, retryInterval_, now));
}

}  // namespace tarnwick
