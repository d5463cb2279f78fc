// The switch of the system-wide sleep override through the power-management tool.
#pragma once

#include "lid/LidSetup.hpp"

namespace tarnwick {

/// Runs the setup's tool with "-a disablesleep 1" to switch the override on (`disabled` true),
/// "-a disablesleep 0" to switch it off; how the run ended.
ToolOutcome setSleepDisabled(const DaemonSetup& setup, bool disabled);

/// The longest the switch-off on the way out may run before it is killed.
inline constexpr Seconds kFinalSwitchOffLimit = 10;

/// Switches the override off on the way out: the run no termination signal cuts short, killed
/// after kFinalSwitchOffLimit; how it ended.
ToolOutcome finalSwitchOff(const DaemonSetup& setup);

}  // namespace tarnwick
