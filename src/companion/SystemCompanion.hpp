// The real machine behind the companion: its files in the user's XDG folders, the power supplies,
// the login manager on the system bus and the relay agent's socket.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "companion/CompanionService.hpp"
#include "core/awake/SystemSnapshot.hpp"
#include "platform/machine/MachineState.hpp"

namespace tarnwick {

/// The companion's places for one user.
struct CompanionPlaces {
  /// $XDG_CONFIG_HOME/tarnwick/settings.json
  std::string settingsPath;
  /// $XDG_STATE_HOME/tarnwick/session.json
  std::string sessionPath;
  /// $XDG_STATE_HOME/tarnwick/lid-actions.json: the desktop's lid settings found, while changed.
  std::string lidRecordPath;
  /// $XDG_CONFIG_HOME, where the desktops keep their settings files.
  std::string configHome;
  /// The tool that reaches the GNOME-style desktops' settings.
  std::string gsettings;
  /// The lease file the relay agent copies from: $XDG_DATA_HOME/tarnwick/lease.json
  std::string leaseFile;
  /// Where the relay agent puts its copy: the runtime directory's tarnwick/lease.json
  std::string relayedCopy;
  /// The session's runtime directory, unset when there is none.
  std::optional<std::string> runtimeDirectory;
  std::string powerSupplies;
  /// Where the running programs, displays and mounted volumes are read.
  MachineRoots machine;
};

/// The places of the current user, from the XDG variables and the home directory.
CompanionPlaces currentUserPlaces();

/// The service over the real system: snapshots from the places' machine roots, power supplies and
/// the clock;
/// inhibitor locks from the login manager; the lid lease written to the lease file and sent to
/// the relay agent; the log on standard error; the sockets systemd handed over.
ServiceSetup systemService(const CompanionPlaces& places);

/// The lid actions over the real system: the login manager's locks and lid, the desktops'
/// settings at the places', and the record at its path.
LidActionServices systemLidActions(const CompanionPlaces& places);

}  // namespace tarnwick
