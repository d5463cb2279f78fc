// Relay mode: the per-user agent that carries the companion app's lease into the relay directory.
#pragma once

#include "lid/LidEnvironment.hpp"

namespace tarnwick {

/// Runs the relay agent for the current user; it returns only when it cannot go on.
int runRelay(LidEnvironment& environment);

}  // namespace tarnwick
