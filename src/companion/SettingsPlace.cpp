// The current user's settings file from the XDG variables and the home directory.
#include "companion/SettingsPlace.hpp"

#include "places/LidProfile.hpp"
#include "places/UserPlaces.hpp"

namespace tarnwick {

std::string currentUserSettingsPath() {
  return userFilePath(
      {.variable = "XDG_CONFIG_HOME", .fallback = ".config", .name = "tarnwick/settings.json"},
      shippedSettings(kLinuxProfile).homeDirectory, processEnvironment);
}

}  // namespace tarnwick
