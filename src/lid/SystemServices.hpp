// The real machine behind the helper's setups: termination signals, pauses, the override switch,
// power sources, the clock and the log.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ChangeSpacing.hpp"
#include "lid/LeaseHandover.hpp"
#include "lid/LidSetup.hpp"
#include "lid/LineFolding.hpp"
#include "places/LidSettings.hpp"
#include "places/UserPlaces.hpp"
#include "platform/logind/LidState.hpp"
#include "platform/power/PowerSupplyEvents.hpp"
#include "platform/process/TerminationSignals.hpp"
#include "platform/watch/FolderWatch.hpp"
#include "platform/watch/HeldFolderWatch.hpp"

namespace tarnwick {

/// Owns what the real services share (the termination signals, the daemon's folder watch and its
/// socket); outlives every setup it makes.
class SystemServices {
 public:
  SystemServices() = default;
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  /// The setups for `settings` over the real system: the system clock, the log on standard error,
  /// pauses and tool runs that a watched termination signal cuts short (the daemon's pause also
  /// ends at a lease handed over on its socket, or at a change in the shared relay directory),
  /// the relay agent's source folders and these signals for its own loop, the settings' override
  /// backend, the power supplies and thermal zones of the settings' folders, the lid as the login
  /// manager tells of it (with the login manager's backend alone; with the tool the lid counts as
  /// open), the real user id and the relay agent's places for it. The fixed lease file's folder
  /// is opened here, once.
  LidSetup setup(const LidSettings& settings);

  /// A pause that only a watched termination signal cuts short, which no change in a folder ends;
  /// false when a signal did. The test-only program swaps it in to measure what the watches cost.
  Pause plainPause();

 private:
  // The settings' backend: the tool run quietly (a termination signal cuts it short), or the
  // login manager's lock.
  SwitchOverride switchOverride(const LidSettings& settings);
  // The backend's switch-off on the way out: the tool run to its end within a bound, or the lock of
  // `switchOverride` closed.
  static FinalSwitchOff finalSwitchOff(const LidSettings& settings,
                                       const SwitchOverride& switchOverride);

  // A folder watch and whether the folders it should watch must be listed again: at first and after
  // each change, since only a change in a watched folder can change the list. A watch that cannot
  // be opened is tried once: its pauses are plain ones from then on.
  struct Watched {
    FolderWatch::Links links;
    std::optional<FolderWatch> watch;
    bool relist = true;
    bool tried = false;
    ChangeSpacing spacing;
  };
  // Opens `watched` on first use (logging once, naming `what`, when it cannot) and, when the
  // folders must be listed again, watches what `folders` lists until the list holds no folder
  // newly watched; true when one was.
  static bool watchFolders(Watched& watched, const std::function<std::set<std::string>()>& folders,
                           std::string_view what);
  // Opens the daemon's socket at `path` (the one the service manager handed over, else bound
  // there) for the leases of `trustedOwners`.
  Result<void> openHandover(const std::string& path, OwnerRange trustedOwners);
  // The daemon's pause: `seconds`, or until a change in a lease folder (with `folders`), a power
  // supply that came or went, the lid opened or closed, or a lease handed over on the socket;
  // false when a termination
  // signal cut it short. A change ends it at once after a quiet spell, else when its spacing
  // allows (core/base/ChangeSpacing.hpp), never later than the pause would end. Ended storms in
  // the log are written first.
  bool pauseDaemon(Seconds seconds, bool folders);
  // Opens the kernel's word on power supplies and thermal zones once, logging when it cannot be
  // had.
  void openPowerEvents();
  // Connects to the login manager for the lid's state unless connected; after a failure, or a
  // connection that broke, again no sooner than kLidRetry later. Logs the first failure and each
  // break.
  void followLid();
  // Watches the fixed lease file's folder, open at `folder`, once, logging when it cannot.
  void watchLeaseFolder(int folder);

  TerminationSignals signals_;
  // The daemon's socket once open, the descriptors of its waits, and the spacing of the reads its
  // leases cause.
  std::unique_ptr<LeaseHandover> handover_;
  std::vector<pollfd> waited_;
  // The kernel's word on power supplies coming and going, opened at the first pause, and whether
  // the supplies are to be listed again before the next read.
  std::optional<PowerSupplyEvents> powerEvents_;
  bool powerEventsTried_ = false;
  // The fixed lease file's folder watched through its descriptor (the handed-over layout).
  std::optional<HeldFolderWatch> leaseFolderWatch_;
  bool leaseFolderTried_ = false;
  bool rescanPower_ = false;
  bool rescanThermal_ = false;
  // The lid's state from the login manager, and when the connection was last tried.
  std::unique_ptr<LoginManagerLid> lid_;
  std::optional<std::chrono::steady_clock::time_point> lidTried_;
  static constexpr std::chrono::seconds kLidRetry{60};
  // The daemon's log, folding storms of one line.
  std::shared_ptr<LineFolder> folder_;
  // Root never follows a user's link.
  Watched leases_{FolderWatch::Links::never, std::nullopt, true, false, ChangeSpacing()};
};

}  // namespace tarnwick
