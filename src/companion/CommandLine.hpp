// The `tarnwick` command: reads a command from its arguments or a "tarnwick:" URL, asks the
// user's companion service and says what the service now does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/awake/Calendar.hpp"
#include "core/base/Time.hpp"
#include "platform/fd/Result.hpp"
#include "platform/ipc/Frame.hpp"

namespace tarnwick {

/// Sends one message to the service and returns its answer.
using AskService =
    std::function<Result<Frame>(std::string_view selector, std::string_view payload)>;

/// What a run of the command prints and its exit status.
struct CommandOutcome {
  int status;
  std::string standardOutput;
  std::string standardError;
};

/// A service that cannot be reached, or closed the connection unanswered, in one sentence on
/// standard error with status 1.
CommandOutcome unreachable(const SystemError& error);

/// Runs the command for `arguments` (without the program name): "--help" prints the usage; a
/// command in the argument form or one "tarnwick:" URL (an "until" read at `now` in `calendar`,
/// or when `calendar` is null at the current instant in the user's calendar, made only then)
/// or "--settings" is sent to the service and its answer printed, as one JSON object when
/// "--json" is among the arguments; anything else prints the usage
/// on standard error with status 2. A service that cannot be reached is one sentence on standard
/// error with status 1. "--serve" is the program's business, not this function's.
CommandOutcome runCommandLine(std::vector<std::string> arguments, const AskService& ask,
                              Instant now, const Calendar* calendar);

}  // namespace tarnwick
