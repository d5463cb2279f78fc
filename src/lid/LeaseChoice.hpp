// Choosing the one lease the daemon decides on from every lease it found.
#pragma once

#include <optional>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "core/lid/PowerSnapshot.hpp"
#include "places/LidSettings.hpp"

namespace tarnwick {

/// How far ahead of the clock a heartbeat may be dated under LeaseChoice::latestHolding.
inline constexpr Seconds kMaximumHeartbeatLead = 60;

/// Whether `lease` is one at all under LeaseChoice::latestHolding at `now`: it ends at most
/// LidLease::maximumDuration ahead and its heartbeat is at most kMaximumHeartbeatLead ahead.
bool isPlausibleLease(const LidLease& lease, Instant now);

/// The lease of `found` (in the candidates' order) that `choice` picks at `snapshot`, judged with
/// `maximumHeartbeatAge`; on a tie the earlier one. Nothing when none is left.
std::optional<LidLease> chooseLease(const std::vector<LidLease>& found, LeaseChoice choice,
                                    const PowerSnapshot& snapshot, Seconds maximumHeartbeatAge);

}  // namespace tarnwick
