// Relay mode: the per-user agent that carries the companion app's lease into its relayed copy.
#pragma once

#include "lid/LidSetup.hpp"

namespace tarnwick {

/// Runs the relay agent for the current user. It never returns: the agent loops until the process
/// is ended from outside (it watches no termination signal).
[[noreturn]] void runRelay(const RelayModeSetup& setup);

}  // namespace tarnwick
