// The real services of the helper program.
#include "lid/SystemServices.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "lid/LogLine.hpp"

namespace tarnwick {

LidSettings shippedSettings() {
  LidSettings settings;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir)
    settings.homeDirectory = found->pw_dir;
  else if (const char* home = std::getenv("HOME"))
    settings.homeDirectory = home;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) settings.runtimeDirectory = runtime;
  return settings;
}

LidSetup SystemServices::setup(const LidSettings& settings) {
  const ReadClock clock = currentInstant;
  const WriteLog writeLog = [](std::string_view message) { log(message); };
  const Pause sleep = [this](Seconds seconds) {
    return signals_.wait(-1, seconds) != Wake::terminated;
  };
  return LidSetup{
      .daemon = {
          .leases = settings.leases,
          .usersDirectory = settings.usersDirectory,
          .tool = settings.tool,
          .pollInterval = settings.pollInterval,
          .clock = clock,
          .sleep = sleep,
          .runTool =
              [this](const std::string& program, const std::vector<std::string>& arguments) {
                return runQuietly(program, arguments, signals_);
              },
          .runToolToEnd = [](const std::string& program, const std::vector<std::string>& arguments,
                             Seconds limit) { return runQuietlyWithin(program, arguments, limit); },
          .powerSources = [reader = SysfsPowerSourceReader(
                               settings.powerSupplyDirectory)] { return reader.powerSources(); },
          .log = writeLog,
          .watchTermination = [this] { return signals_.watch(); },
          .stopRequested = [this] { return signals_.wait(-1, 0.0) == Wake::terminated; },
      },
      .relay =
          {
              .relayDirectory = settings.leases.relayDirectory,
              .homeDirectory = settings.homeDirectory,
              .runtimeDirectory = settings.runtimeDirectory,
              .userId = ::getuid(),
              .clock = clock,
              .sleep = sleep,
              .log = writeLog,
          },
  };
}

}  // namespace tarnwick
