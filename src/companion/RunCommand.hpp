// `tarnwick run`: keeps the computer awake while one command runs, with a session tied to the
// connection that asked for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companion/CommandLine.hpp"
#include "core/awake/Session.hpp"

namespace tarnwick {

/// What `tarnwick run [--minutes=N | --hours=N] -- COMMAND…` asks for.
struct RunRequest {
  SessionEnding ending;
  std::vector<std::string> command;

  friend bool operator==(const RunRequest&, const RunRequest&) = default;
};

/// Reads the arguments after "run": at most one of "--minutes=N" and "--hours=N" with N a positive
/// whole number (none: no end), then "--" and the command with its arguments. Nothing for
/// anything else.
std::optional<RunRequest> readRunArguments(const std::vector<std::string>& arguments);

/// Why readRunArguments refuses `arguments`, naming the first word it does not take ("--minutes=0
/// is not a whole number of minutes above 0"); empty when it takes them.
std::string refusedRunArguments(const std::vector<std::string>& arguments);

/// Starts the session on a connection to the service's socket at `socketPath`, runs the command
/// (found on PATH) with this process's standard streams, forwards SIGINT, SIGTERM and SIGHUP sent
/// to this process to it (the caller may have left these and SIGCHLD ignored: they are at their
/// defaults meanwhile, and put back after), and closes the connection when it ends, which ends the
/// session unless another command replaced it. The status is the command's own, 128 plus the
/// signal's number when a signal ended it, 127 when it cannot be started; a service that cannot be
/// reached or refuses is said as the other commands say it, with status 1, and nothing runs.
CommandOutcome runWhileAwake(const RunRequest& request, const std::string& socketPath);

}  // namespace tarnwick
