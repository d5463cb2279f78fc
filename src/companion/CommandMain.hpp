// The `tarnwick` program: the command line against the current user's service, and the way to the
// service program for "--serve".
#pragma once

#include <string>

#include "companion/CommandLine.hpp"
#include "platform/fd/Result.hpp"

namespace tarnwick {

/// Asks the current user's service on its socket in the runtime directory, waiting at most ten
/// seconds (kCompanionRequestTimeout) for the answer.
AskService askCurrentUserService();

/// Runs the command line for argv[1…], writes its output and returns its exit status.
int commandMain(int argc, char** argv);

/// "--serve" alone: replaces this process with the service program, the file `name` beside this
/// program when there is one (a build tree), else `installed`. Returns only when that fails, with
/// the failure written to standard error, status 1.
int serveThrough(const char* name, const char* installed, char** argv);

}  // namespace tarnwick
