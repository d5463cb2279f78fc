// Where the current user's companion settings file is, for the service and for the command that
// reads it while the service is not running.
#pragma once

#include <string>

namespace tarnwick {

/// $XDG_CONFIG_HOME/tarnwick/settings.json, else ~/.config/tarnwick/settings.json (the home from
/// the user database, else $HOME).
std::string currentUserSettingsPath();

}  // namespace tarnwick
