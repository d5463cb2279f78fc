// The lid decision for this moment, as the daemon and status mode take it.
#pragma once

#include <optional>
#include <string>

#include "core/lid/LidLease.hpp"
#include "lid/LidSetup.hpp"

namespace tarnwick {

/// A decision and the lease it was taken on.
struct DecidedLease {
  LidDecision decision;
  std::optional<LidLease> lease;
};

/// Reads the lease and the snapshot afresh and decides with the 45-second heartbeat limit, keeping
/// the lease chosen. Nothing when the setup's stopRequested (when set) said yes between two lease
/// candidates.
std::optional<DecidedLease> currentDecidedLease(const DaemonSetup& setup);

/// The first instant after `now` at which `lease`'s verdict can turn by the clock alone: the
/// instant it expires, or the first after its heartbeat grows older than the 45-second limit
/// (an age equal to the limit still passes); nothing when it has expired or both have passed.
std::optional<Instant> nextDeadline(const LidLease& lease, Instant now);

/// The status mode's line for a decision, naming the machine as `texts` say.
std::string statusLine(const LidDecision& decision, const LidTexts& texts);

/// Reads the lease and the snapshot afresh and decides with the 45-second heartbeat limit. Nothing
/// when the setup's stopRequested (when set) said yes between two lease candidates.
std::optional<LidDecision> currentDecision(const DaemonSetup& setup);

}  // namespace tarnwick
