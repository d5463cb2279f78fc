// Relay mode: the per-user agent that carries the companion app's lease into its relayed copy.
#pragma once

#include "lid/LidSetup.hpp"

namespace tarnwick {

/// Runs the relay agent for the current user until a termination signal arrives, then returns the
/// exit status, 0.
int runRelay(const RelayModeSetup& setup);

}  // namespace tarnwick
