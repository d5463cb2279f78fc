// Starting a program directly (no shell) with a clean signal state and chosen standard streams,
// and running a tool quietly with a wait that a termination signal can cut short.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd/Result.hpp"
#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {

/// The child's standard input, output and error: a descriptor of the caller that the child gets a
/// copy of, or the null device where one is negative. A stream given its own number (0, 1, 2) is
/// left to the child as the caller has it, open or not.
struct SpawnIo {
  int input = -1;
  int output = -1;
  int error = -1;
};

/// The caller's own standard streams, and with them its terminal.
inline constexpr SpawnIo kCallerStreams{0, 1, 2};

/// How a child starts, besides its program and arguments.
struct SpawnOptions {
  SpawnIo io;
  /// Whether a program without a slash is looked up on PATH, as a shell does.
  bool searchPath = false;
  /// The signals set to their default action; the others keep the caller's disposition (an ignored
  /// one stays ignored, a caught one is reset by the start itself). Nothing: every signal that
  /// can be caught.
  std::optional<std::vector<int>> defaultSignals;
};

/// Starts `program` (an absolute path unless `options` searches PATH) directly with `arguments`
/// (argv[0] is the program as given) and the caller's environment: standard streams, PATH and
/// signal dispositions as `options` says, and an empty signal mask. The child's id, or the error
/// that kept it from starting ("posix_spawn <program>").
Result<pid_t> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const SpawnOptions& options);

/// Starts `program`, an absolute path, with standard streams as `io` says and every signal at its
/// default action.
Result<pid_t> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const SpawnIo& io = {});

/// Waits for the child `pid` to end, resuming interrupted waits; its wait status.
Result<int> waitForExit(pid_t pid);

/// How a run of a tool ended.
enum class ToolOutcome { succeeded, failed, interrupted };

/// Runs `program` with every standard stream on the null device and waits for it: succeeded when
/// it exits with status 0, failed when it cannot be started or ends otherwise. A termination
/// signal received while waiting kills the child, reaps it and gives interrupted.
ToolOutcome runQuietly(const std::string& program, const std::vector<std::string>& arguments,
                       TerminationSignals& termination);

/// Runs `program` with every standard stream on the null device and waits for it at most
/// `limitSeconds`, deaf to termination signals: those that the caller watches stay pending for it.
/// Succeeded when it exits with status 0 in time; failed when it cannot be started, ends
/// otherwise, or outlives the limit (it is then killed and reaped).
ToolOutcome runQuietlyWithin(const std::string& program, const std::vector<std::string>& arguments,
                             double limitSeconds);

/// A tool's end and what it wrote to its standard output.
struct ToolOutput {
  /// Its exit status; -1 when a signal ended it.
  int exitStatus = -1;
  std::string output;
};

/// Runs `program`, an absolute path, with `arguments` after argv[0], standard input and error on
/// the null device and its
/// standard output read (at most `outputLimit` bytes; the rest is read and dropped), and waits for
/// it at most `limitSeconds`, deaf to termination signals. Its end and output; an error when it
/// cannot be started or outlives the limit (it is then killed and reaped).
Result<ToolOutput> runReading(const std::string& program, const std::vector<std::string>& arguments,
                              double limitSeconds,
                              std::size_t outputLimit = std::size_t{64} * 1024);

}  // namespace tarnwick
