// The switch of the system-wide sleep override, and its power-management tool backend.
#pragma once

#include <string>

#include "lid/LidSetup.hpp"

namespace tarnwick {

/// Switches the override through the setup's service: on (`disabled` true) or off; how it ended.
ToolOutcome setSleepDisabled(const DaemonSetup& setup, bool disabled);

/// The override switched by the power-management tool at `tool`, started through `run` with
/// "-a disablesleep 1" to switch it on and "-a disablesleep 0" to switch it off.
SwitchOverride toolOverride(std::string tool, RunTool run);

/// The longest the switch-off on the way out may run before it is killed.
inline constexpr Seconds kFinalSwitchOffLimit = 10;

/// Switches the override off on the way out through the setup's service; how it ended.
ToolOutcome finalSwitchOff(const DaemonSetup& setup);

/// The tool's switch-off on the way out: "-a disablesleep 0" through `run`, which no termination
/// signal cuts short, killed after kFinalSwitchOffLimit.
FinalSwitchOff toolFinalSwitchOff(std::string tool, RunToolToEnd run);

}  // namespace tarnwick
