// The helper program's entry: the mode chosen by the command line, and the revert and status modes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/LidSetup.hpp"

namespace tarnwick {

/// Printed, with a line feed, when no known switch is given.
inline constexpr std::string_view usageText =
    "Tarnwick Lid, the privileged part of closed-lid support.\n\n"
    "  --daemon   run the poll loop as root (launchd calls this)\n"
    "  --relay    copy the lease out of the group container (LaunchAgent)\n"
    "  --status   print what it would do right now\n"
    "  --revert   clear the override and exit";

enum class LidMode { revert, relay, status, daemon, usage };

/// The first of --revert, --relay, --status, --daemon present (matched exactly, anywhere among
/// the arguments), else usage.
LidMode chooseMode(const std::vector<std::string>& arguments);

/// Runs the mode the arguments (without the program path) choose; the exit status.
int runLid(const std::vector<std::string>& arguments, const LidSetup& setup);

}  // namespace tarnwick
