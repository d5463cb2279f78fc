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

}  // namespace tarnwick
