// Daemon mode: the root poll loop that holds the sleep override on while the lease allows it.
#pragma once

#include "lid/LidEnvironment.hpp"

namespace tarnwick {

/// Forces the override off, watches the termination signals, logs the start lines and polls until
/// a termination signal; then switches the override off again and returns 0.
int runDaemon(LidEnvironment& environment);

}  // namespace tarnwick
