// The paths the installer works with: fixed for the shipped program, temporary ones in tests.
#pragma once

#include <filesystem>
#include <functional>

#include "installer/InstallerProfile.hpp"

namespace tarnwick {

struct InstallerSetup {
  /// The installed helper program; executable when the helper counts as installed.
  std::filesystem::path daemonBinary;
  /// The helper's job: its launchd property list, or the link that enables its systemd unit;
  /// present when the helper counts as installed.
  std::filesystem::path daemonJob;
  /// The running installer; its bundle is found from this path.
  std::filesystem::path executable;
  /// The user's temporary directory, where each run stages its files.
  std::filesystem::path temporaryDirectory;
  /// Runs a program as root after asking for an administrator's password.
  std::filesystem::path elevationProgram;
  /// Called on the main thread just before it blocks in the elevation program, with the busy state
  /// already on screen; none in the shipped program. Tests look at the window there.
  std::function<void()> beforeElevating = {};
  /// The step and texts of the platform; Linux's unless told otherwise.
  InstallerProfile profile = kLinuxInstaller;
  /// The administrator program the elevation program runs with "install" or "remove" (the
  /// adminProgram step).
  std::filesystem::path adminProgram = {};

  /// The values of the shipped program. Needs a running QCoreApplication.
  static InstallerSetup forThisProcess();
};

}  // namespace tarnwick
