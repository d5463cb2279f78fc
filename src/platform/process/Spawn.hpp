// Running a tool quietly: an absolute path, no shell, output to the null device, and a wait that a
// termination signal can cut short.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {

/// How a run of a tool ended.
enum class ToolOutcome { succeeded, failed, interrupted };

/// Starts `program` directly with `arguments` (argv[0] is the program path): standard input,
/// output and error on the null device, an empty signal mask and default signal actions. The
/// child's id, or nothing when it could not be started.
std::optional<pid_t> spawnQuietly(const std::string& program,
                                  const std::vector<std::string>& arguments);

/// Runs `program` and waits for it: succeeded when it exits with status 0, failed when it cannot
/// be started or ends otherwise. A termination signal received while waiting kills the child,
/// reaps it and gives interrupted.
ToolOutcome runQuietly(const std::string& program, const std::vector<std::string>& arguments,
                       TerminationSignals& termination);

}  // namespace tarnwick
