// What each mode of the helper program takes from the machine: the daemon's setup (status and
// revert mode use parts of it) and the relay agent's. Every service is a function, so the shipped
// program passes the real system and tests pass stand-ins. The setups give no member a default:
// whoever builds one names every member, and the compiler reports one left out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lid/Time.hpp"
#include "lid/LidSettings.hpp"
#include "platform/fd/Result.hpp"
#include "platform/power/PowerSource.hpp"
#include "platform/process/Spawn.hpp"

namespace tarnwick {

/// The current time.
using ReadClock = std::function<Instant()>;
/// Pauses `seconds`; false when a termination signal cut the pause short.
using Pause = std::function<bool(Seconds seconds)>;
/// Runs `program` (an absolute path) with `arguments` and waits for it.
using RunTool = std::function<ToolOutcome(const std::string& program,
                                          const std::vector<std::string>& arguments)>;
/// Runs `program` (an absolute path) with `arguments` and waits for it at most `limit` seconds,
/// then kills it; no termination signal cuts this run short or ends the process during it.
using RunToolToEnd = std::function<ToolOutcome(
    const std::string& program, const std::vector<std::string>& arguments, Seconds limit)>;
/// Whether a termination signal has arrived since the last look, without waiting. A signal it
/// reports is taken: the next look reports only a later one.
using StopRequested = std::function<bool()>;
/// The machine's power sources.
using ReadPowerSources = std::function<PowerSources()>;
/// Writes the log line of one message.
using WriteLog = std::function<void(std::string_view message)>;
/// From this call on, termination signals cut pauses and tool runs short instead of ending the
/// process; the error when they cannot be watched (they then still end it).
using WatchTermination = std::function<Result<void>()>;

/// What the daemon works with; status mode reads the leases, power and clock, revert mode runs the
/// tool and logs.
struct DaemonSetup {
  LeasePaths leases;
  /// The folder whose absence the daemon reports at start.
  std::string usersDirectory;
  /// The power-management tool that switches the sleep override.
  std::string tool;
  /// The pause after each poll's work.
  Seconds pollInterval;
  ReadClock clock;
  Pause sleep;
  RunTool runTool;
  /// The run that switches the override off on the way out.
  RunToolToEnd runToolToEnd;
  ReadPowerSources powerSources;
  WriteLog log;
  WatchTermination watchTermination;
  /// Looked at between lease candidates, so a directory of many entries holds up no stop.
  StopRequested stopRequested;
};

/// What the relay agent works with.
struct RelayModeSetup {
  /// Where the agent puts the user's copy of the lease.
  std::string relayDirectory;
  /// The current user's home directory.
  std::string homeDirectory;
  /// The current user's private runtime directory, empty when the session has none.
  std::string runtimeDirectory;
  /// The real user id of the process.
  uid_t userId;
  ReadClock clock;
  Pause sleep;
  WriteLog log;

  /// The agent's log: "Library/Logs/TarnwickLid-relay.log" in the home directory.
  std::string relayLog() const {
    std::string path = homeDirectory;
    if (path.empty() || path.back() != '/') path += '/';
    return path + "Library/Logs/TarnwickLid-relay.log";
  }
};

/// The setups of one run of the program; the mode chosen uses one of them.
struct LidSetup {
  DaemonSetup daemon;
  RelayModeSetup relay;
};

}  // namespace tarnwick
