// Mode dispatch, revert mode and status mode.
#include "lid/HelperModes.hpp"

#include <algorithm>
#include <cstdio>

#include "lid/CurrentDecision.hpp"
#include "lid/Daemon.hpp"
#include "lid/RelayMode.hpp"
#include "lid/SleepOverride.hpp"

namespace tarnwick {

LidMode chooseMode(const std::vector<std::string>& arguments) {
  const auto has = [&arguments](std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
  };
  if (has("--revert")) return LidMode::revert;
  if (has("--relay")) return LidMode::relay;
  if (has("--status")) return LidMode::status;
  if (has("--daemon")) return LidMode::daemon;
  return LidMode::usage;
}

std::string statusLine(const LidDecision& decision, const LidTexts& texts) {
  if (decision.keepsAwake()) return "keeping " + texts.machine + " awake with the lid closed";
  return "letting " + texts.machine + " sleep: " + std::string(decision.text());
}

namespace {

void print(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int runLid(const std::vector<std::string>& arguments, const LidSetup& setup) {
  switch (chooseMode(arguments)) {
    case LidMode::revert:
      // With the login manager's lock this process holds none, so there is nothing to switch off:
      // an override of that kind exists only while the daemon holding it runs.
      setSleepDisabled(setup.daemon, false);
      setup.daemon.log("override cleared");
      return 0;
    case LidMode::relay:
      return runRelay(setup.relay);
    case LidMode::status:
      // Termination signals are not watched here, so the reading is never cut short.
      if (const std::optional<LidDecision> decision = currentDecision(setup.daemon))
        print(statusLine(*decision, setup.daemon.texts));
      return 0;
    case LidMode::daemon:
      return Daemon(setup.daemon).run();
    case LidMode::usage:
      break;
  }
  print(usageText);
  return 2;
}

}  // namespace tarnwick
