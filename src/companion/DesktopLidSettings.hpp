// The desktops' own lid settings behind PowerManagerSettings: KDE's power management's files and
// its reparse call, xfconf over the session bus, MATE's and Cinnamon's through the gsettings tool,
// and LXQt's settings file, which it rereads by itself.
#pragma once

#include <memory>
#include <string>

#include "companion/LidActions.hpp"

namespace tarnwick {

/// Where the desktops keep their settings, and the tool that reaches GSettings.
struct DesktopLidPlaces {
  /// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
  std::string configHome;
  /// The gsettings tool, an absolute path.
  std::string gsettings;
};

/// The settings of `actor`'s power manager; nothing for the login manager and the others unknown.
std::unique_ptr<PowerManagerSettings> desktopLidSettings(LidActor actor,
                                                         const DesktopLidPlaces& places);

}  // namespace tarnwick
