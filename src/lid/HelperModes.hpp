// The helper program's entry: the mode chosen by the command line, and the revert and status modes.
#pragma once

#include <string>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/LidSetup.hpp"

namespace tarnwick {

enum class LidMode { revert, relay, status, daemon, usage };

/// The first of --revert, --relay, --status, --daemon present (matched exactly, anywhere among
/// the arguments), else usage.
LidMode chooseMode(const std::vector<std::string>& arguments);

/// Runs the mode the arguments (without the program path) choose; the exit status. Without a mode,
/// the profile's usage text (setup.daemon.texts) and status 2.
int runLid(const std::vector<std::string>& arguments, const LidSetup& setup);

}  // namespace tarnwick
