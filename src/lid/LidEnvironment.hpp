// Everything the helper program takes from the machine, in one structure: the shipped program fills
// it with fixed paths and the real system, tests with temporary folders and stand-ins.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lid/Time.hpp"
#include "lid/LogLine.hpp"
#include "platform/power/PowerSource.hpp"
#include "platform/process/Spawn.hpp"

namespace tarnwick {

/// The places the helper reads and the tool it starts.
struct LidPaths {
  /// The lease file placed by hand or by an administrator; nothing in the system writes it.
  std::string leaseFile = "/Library/Application Support/Tarnwick/lease.json";
  /// Where the relay agents put each user's copy of the lease.
  std::string relayDirectory = "/Library/Application Support/Tarnwick/relay";
  /// The folder whose absence the daemon reports at start.
  std::string usersDirectory = "/Users";
  /// The power-management tool that switches the sleep override.
  std::string tool = "/usr/bin/pmset";
  /// The kernel's list of power supplies.
  std::string powerSupplyDirectory = "/sys/class/power_supply";
  /// The current user's home directory (relay mode).
  std::string homeDirectory = {};
  /// The current user's private runtime directory, empty when the session has none (relay mode).
  std::string runtimeDirectory = {};

  /// The relay agent's log: "Library/Logs/TarnwickLid-relay.log" in the home directory.
  std::string relayLog() const {
    std::string path = homeDirectory;
    if (path.empty() || path.back() != '/') path += '/';
    return path + "Library/Logs/TarnwickLid-relay.log";
  }
};

/// Pauses between polls.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  /// Sleeps `seconds`; false when a termination signal cut the pause short.
  virtual bool sleep(Seconds seconds) = 0;
};

/// Runs a program and waits for it.
class ToolRunner {
 public:
  virtual ~ToolRunner() = default;
  virtual ToolOutcome run(const std::string& program,
                          const std::vector<std::string>& arguments) = 0;
};

/// The helper program's view of the machine.
struct LidEnvironment {
  LidPaths paths;
  /// The real user id of the process.
  uid_t userId = 0;
  /// The daemon's pause after each poll's work.
  Seconds pollInterval = 5;
  std::function<Instant()> clock = currentInstant;
  Sleeper& sleeper;
  ToolRunner& tool;
  const PowerSourceReader& power;
  /// Writes one log line.
  std::function<void(std::string_view)> log = [](std::string_view message) {
    tarnwick::log(message);
  };
  /// From this call on, SIGTERM, SIGINT and SIGHUP cut the sleeper's pause and the tool's run short
  /// instead of ending the process (daemon mode).
  std::function<void()> watchTermination = [] {};
};

}  // namespace tarnwick
