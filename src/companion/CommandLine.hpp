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

/// Runs the command for `arguments` (without the program name): "-h" or "--help" prints the
/// usage and "--version" the build's version; a command in the argument form or one "tarnwick:"
/// URL (an "until" read at `now` in `calendar`, or when `calendar` is null at the current instant
/// in the user's calendar, made only then) or "--settings" is sent to the service and its answer
/// printed, as one JSON object when "--json" is among the arguments. The argument form is checked
/// before it is read: an argument it does not take (an unknown option or word, a time that is not
/// a whole number above 0 or a time of day, a second command, a time for a command other than
/// --activate) is named on standard error with status 2, the usage after an unknown one, and
/// nothing is sent. A URL keeps the lenient reading, what it does not take noted on standard
/// error. A service that cannot be reached is one sentence on standard error with status 1 (with
/// "--json", one JSON object on standard output saying so); "--settings" then reads the file at
/// `settingsPath` itself, when one is given. An activation or a toggle that nothing can hold
/// (neither the login manager's locks nor the desktop's inhibitors) says so with status 1.
/// "--set NAME=VALUE" changes the one setting NAME (a member of the settings, "lease.
/// requiresPowerAdapter" for one in a group) through the service: unknown names and values of
/// another kind are refused with status 2, the service's refusal is status 1.
/// "--serve" is the program's business, not this function's.
CommandOutcome runCommandLine(std::vector<std::string> arguments, const AskService& ask,
                              Instant now, const Calendar* calendar,
                              const std::string& settingsPath = {});

}  // namespace tarnwick
