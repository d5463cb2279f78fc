// What each mode of the helper program takes from the machine: the daemon's setup (status and
// revert mode use parts of it) and the relay agent's. Every service is a function, so the shipped
// program passes the real system and tests pass stand-ins. The setups give no member a default:
// whoever builds one names every member, and the compiler reports one left out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Time.hpp"
#include "lid/HeatGuard.hpp"
#include "lid/LeaseHandover.hpp"
#include "places/LidSettings.hpp"
#include "places/UserPlaces.hpp"
#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/power/PowerSource.hpp"
#include "platform/process/Spawn.hpp"
#include "platform/process/TerminationSignals.hpp"
#include "platform/thermal/ThermalZones.hpp"
#include "relay/RelayedCopy.hpp"

namespace tarnwick {

/// Pauses `seconds`; false when a termination signal cut the pause short.
using Pause = std::function<bool(Seconds seconds)>;
/// Sets the folder watches on the places a lease candidate can appear, change or go, before a poll
/// reads them, so that a change after the read ends the pause that follows.
using WatchFolders = std::function<void()>;
/// Runs `program` (an absolute path) with `arguments` and waits for it.
using RunTool = std::function<ToolOutcome(const std::string& program,
                                          const std::vector<std::string>& arguments)>;
/// Switches the sleep override on (`disabled` true: sleep disabled) or off; how the switch ended.
using SwitchOverride = std::function<ToolOutcome(bool disabled)>;
/// Runs `program` (an absolute path) with `arguments` and waits for it at most `limit` seconds,
/// then kills it; no termination signal cuts this run short or ends the process during it.
using RunToolToEnd = std::function<ToolOutcome(
    const std::string& program, const std::vector<std::string>& arguments, Seconds limit)>;
/// Whether a termination signal has arrived since the last look, without waiting. A signal it
/// reports is taken: the next look reports only a later one.
using StopRequested = std::function<bool()>;
/// Switches the override off on the way out: no termination signal cuts it short or ends the
/// process during it, and it is given up on after a bounded time; how it ended.
using FinalSwitchOff = std::function<ToolOutcome()>;
/// Opens the daemon's socket for the people's leases (the handed-over layout; nothing to open in
/// the others); the error when it cannot be opened, with the daemon going on without it.
using OpenIntake = std::function<Result<void>()>;
/// The leases the people have handed over, in user id order (none without the socket).
using HandedLeases = std::function<std::vector<HandedLease>()>;
/// Gives the socket the status line it answers "status" with.
using TellStatus = std::function<void(const std::string& line)>;
/// The machine's power sources.
using ReadPowerSources = std::function<PowerSources()>;
/// The machine's thermal zones with their temperatures read now; the view holds until the next
/// call.
using ReadThermalZones = std::function<std::span<const ThermalZone>()>;
/// Whether the lid is closed, as last heard, without waiting; false when nobody says.
using LidClosed = std::function<bool()>;
/// From this call on, termination signals cut pauses and tool runs short instead of ending the
/// process; the error when they cannot be watched (they then still end it).
using WatchTermination = std::function<Result<void>()>;

/// What the daemon works with; status mode reads the leases, power and clock, revert mode switches
/// the override off and logs.
struct DaemonSetup {
  LeasePaths leases;
  /// The words of the start-up line and of status mode, and the usage text.
  LidTexts texts;
  /// The folder whose absence the daemon reports at start.
  std::string usersDirectory;
  /// The pause after each poll's work.
  Seconds pollInterval;
  Clock clock;
  Pause sleep;
  WatchFolders watchFolders;
  SwitchOverride switchOverride;
  /// The switch-off on the way out.
  FinalSwitchOff finalSwitchOff;
  ReadPowerSources powerSources;
  WriteLog log;
  WatchTermination watchTermination;
  /// Looked at between lease candidates, so a directory of many entries holds up no stop.
  StopRequested stopRequested;
  /// The fixed lease file's folder, opened once (lid/LeaseIntake.hpp openLeaseFolder).
  std::shared_ptr<const UniqueFd> leaseFolder;
  OpenIntake openIntake;
  HandedLeases handedLeases;
  TellStatus tellStatus;
  /// The heat guard's input (lid/HeatGuard.hpp): the zones, read only while the lid is closed,
  /// and the lid.
  ReadThermalZones thermalZones;
  LidClosed lidClosed;
  /// The heat guard's times (kHeatGuardTimes but in tests).
  HeatGuardTimes heatGuard;
};

/// What the relay agent works with.
struct RelayModeSetup {
  RelayPlaces places;
  /// The current user's private runtime directory, empty when the session has none.
  std::string runtimeDirectory;
  /// The real user id of the process.
  uid_t userId;
  Clock clock;
  /// The folders where the app's lease file can appear, change or go, which the agent's loop
  /// watches; empty: none watched, so only the interval starts the agent's passes.
  std::function<std::set<std::string>()> sourceFolders;
  /// The process's termination signals: the agent watches them and ends at one.
  TerminationSignals* signals;
  WriteLog log;
};

/// The setups of one run of the program; the mode chosen uses one of them.
struct LidSetup {
  DaemonSetup daemon;
  RelayModeSetup relay;
};

}  // namespace tarnwick
