// Mode dispatch, revert mode, status mode and the switch of the sleep override.
#include "lid/HelperModes.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "lid/Daemon.hpp"
#include "lid/LeaseIntake.hpp"
#include "lid/PowerSnapshot.hpp"
#include "lid/RelayMode.hpp"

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

ToolOutcome setSleepDisabled(LidEnvironment& environment, bool disabled) {
  return environment.tool.run(environment.paths.tool, {"-a", "disablesleep", disabled ? "1" : "0"});
}

LidDecision currentDecision(const LidEnvironment& environment) {
  const std::optional<LidLease> lease = readLease(environment.paths);
  return LidPolicy::decide(lease, snapshot(environment), LidLease::maximumHeartbeatAge);
}

std::string statusLine(const LidDecision& decision) {
  if (decision.keepsAwake()) return "keeping the Mac awake with the lid closed";
  return "letting the Mac sleep: " + std::string(decision.text());
}

namespace {

void print(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int runLid(const std::vector<std::string>& arguments, LidEnvironment& environment) {
  // A closed standard error or output must not end the program through SIGPIPE; writes just fail.
  ::signal(SIGPIPE, SIG_IGN);
  switch (chooseMode(arguments)) {
    case LidMode::revert:
      setSleepDisabled(environment, false);
      environment.log("override cleared");
      return 0;
    case LidMode::relay:
      return runRelay(environment);
    case LidMode::status:
      print(statusLine(currentDecision(environment)));
      return 0;
    case LidMode::daemon:
      return runDaemon(environment);
    case LidMode::usage:
      break;
  }
  print(usageText);
  return 2;
}

}  // namespace tarnwick
