// The lid decision for this moment, as the daemon and status mode take it.
#pragma once

#include <optional>

#include "core/lid/LidLease.hpp"
#include "lid/LidSetup.hpp"

namespace tarnwick {

/// Reads the lease and the snapshot afresh and decides with the 45-second heartbeat limit. Nothing
/// when the setup's stopRequested (when set) said yes between two lease candidates.
std::optional<LidDecision> currentDecision(const DaemonSetup& setup);

}  // namespace tarnwick
