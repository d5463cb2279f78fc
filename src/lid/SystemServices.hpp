// The real machine behind the helper's setups: termination signals, pauses, the override switch,
// power sources, the clock and the log.
#pragma once

#include "lid/LidProfile.hpp"
#include "lid/LidSettings.hpp"
#include "lid/LidSetup.hpp"
#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {

/// The shipped program's settings: the profile's values, with the current user's home directory
/// (from the user database, else HOME) and runtime directory (XDG_RUNTIME_DIR).
LidSettings shippedSettings(const LidProfile& profile = targetProfile());

/// Owns what the real services share (the termination signals); outlives every setup it makes.
class SystemServices {
 public:
  SystemServices() = default;
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  /// The setups for `settings` over the real system: the system clock, the log on standard error,
  /// pauses and tool runs that a watched termination signal cuts short, the settings' override
  /// backend, the power supplies of the settings' folder, the real user id and the relay agent's
  /// places for it.
  LidSetup setup(const LidSettings& settings);

 private:
  // The settings' backend: the tool run quietly (a termination signal cuts it short), or the
  // login manager's lock.
  SwitchOverride switchOverride(const LidSettings& settings);
  // The backend's switch-off on the way out: the tool run to its end within a bound, or the lock of
  // `switchOverride` closed.
  static FinalSwitchOff finalSwitchOff(const LidSettings& settings,
                                       const SwitchOverride& switchOverride);

  TerminationSignals signals_;
};

}  // namespace tarnwick
