// The real services of the helper program.
#include "lid/SystemEnvironment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnwick {

// Binds the process's user, clock, power supplies and termination signals into one environment.
// Pauses and tool runs wait on the same signals object that watchTermination starts watching; that
// callback holds `this`, so the services must outlive the environment.
LidPaths withUserDirectories(LidPaths paths) {
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  // The entry's strings lie in `buffer`, so pw_dir is copied before returning. A failed lookup,
  // even one needing over 4096 bytes, falls back to HOME.
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir)
    paths.homeDirectory = found->pw_dir;
  else if (const char* home = std::getenv("HOME"))
    paths.homeDirectory = home;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) paths.runtimeDirectory = runtime;
  return paths;
}

SystemServices::SystemServices(const LidPaths& paths) : power_(paths.powerSupplyDirectory) {}

bool SystemServices::SignalSleeper::sleep(Seconds seconds) {
  return signals_.wait(-1, seconds) != Wake::terminated;
}

ToolOutcome SystemServices::QuietToolRunner::run(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
  return runQuietly(program, arguments, signals_);
}

LidEnvironment SystemServices::environment(LidPaths paths, Seconds pollInterval) {
  // The power reader keeps the constructor's folder, whatever `paths` says here.
  return LidEnvironment{
      .paths = std::move(paths),
      .userId = ::getuid(),
      .pollInterval = pollInterval,
      .clock = currentInstant,
      .sleeper = sleeper_,
      .tool = tool_,
      .power = power_,
      .watchTermination = [this] { signals_.watch(); },
  };
}

}  // namespace tarnwick
