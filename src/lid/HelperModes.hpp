// The helper program's entry: the mode chosen by the command line, and the revert and status modes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/LidSetup.hpp"

namespace tarnwick {

enum class LidMode { revert, relay, status, daemon, usage };

/// The first of --revert, --relay, --status, --daemon present (matched exactly, anywhere among
/// the arguments), else usage.
LidMode chooseMode(const std::vector<std::string>& arguments);

/// With a profile that checks its command line (texts.strictArguments): status 2 after naming the
/// first argument that is no switch, -h, --help or --version on standard error; else status 0
/// after printing the usage for -h or --help, or the version for --version. Nothing otherwise.
std::optional<int> checkArguments(const std::vector<std::string>& arguments, const LidTexts& texts);

/// Runs the mode the arguments (without the program path) choose; the exit status. Without a mode,
/// the profile's usage text (setup.daemon.texts) and status 2.
int runLid(const std::vector<std::string>& arguments, const LidSetup& setup);

}  // namespace tarnwick
