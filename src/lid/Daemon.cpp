// The daemon's start-up diagnosis and its poll loop.
#include "lid/Daemon.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "lid/HelperModes.hpp"
#include "lid/LeaseIntake.hpp"

namespace tarnwick {
namespace {

bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string_view flag(bool value) {
  return value ? "true" : "false";
}

// One line per candidate: whether something is there (links followed), whether the safe read gets
// its bytes, and whether it passes the ownership rule.
void diagnoseCandidates(const LidEnvironment& environment) {
  for (const std::string& path : leaseCandidates(environment.paths)) {
    std::string line = "candidate " + path;
    line += " exists=";
    line += flag(exists(path));
    line += " readable=";
    line += flag(readLeaseFile(path).has_value());
    line += " trusted=";
    line += flag(isTrustworthy(path));
    environment.log(line);
  }
}

// The poll loop; returns when a termination signal arrives.
void poll(LidEnvironment& environment) {
  bool applied = false;
  std::optional<std::string> lastReason;
  for (;;) {
    const LidDecision decision = currentDecision(environment);
    if (decision.keepsAwake()) {
      if (!applied) {
        const ToolOutcome outcome = setSleepDisabled(environment, true);
        if (outcome == ToolOutcome::interrupted) return;
        applied = outcome == ToolOutcome::succeeded;
        environment.log(applied ? "lid override on"
                                : "could not set the override; is this running as root?");
      }
    } else if (applied) {
      const ToolOutcome outcome = setSleepDisabled(environment, false);
      applied = false;
      if (outcome == ToolOutcome::interrupted) return;
      environment.log("lid override off: " + std::string(decision.text()));
    }
    if (lastReason != decision.text()) {
      lastReason = std::string(decision.text());
      environment.log("verdict: " + *lastReason);
    }
    if (!environment.sleeper.sleep(environment.pollInterval)) return;
  }
}

}  // namespace

int runDaemon(LidEnvironment& environment) {
  setSleepDisabled(environment, false);
  environment.watchTermination();
  environment.log("started, polling every " +
                  std::to_string(static_cast<long long>(environment.pollInterval)) + "s");
  diagnoseCandidates(environment);
  if (!exists(environment.paths.usersDirectory)) environment.log("cannot even list /Users");
  poll(environment);
  // Told to stop: the override goes off whatever the loop last set.
  setSleepDisabled(environment, false);
  return 0;
}

}  // namespace tarnwick
