// Mode dispatch, revert mode and status mode.
#include "lid/HelperModes.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "lid/CurrentDecision.hpp"
#include "lid/Daemon.hpp"
#include "lid/LeaseHandover.hpp"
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

namespace {

// How long status mode waits for the daemon's answer: it answers at once from its loop.
constexpr double kStatusAnswerLimit = 2;

void print(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool isSwitch(std::string_view argument) {
  return argument == "--revert" || argument == "--relay" || argument == "--status" ||
         argument == "--daemon";
}

}  // namespace

std::optional<int> checkArguments(const std::vector<std::string>& arguments,
                                  const LidTexts& texts) {
  if (!texts.strictArguments) return std::nullopt;
  // A refused argument is named before help is looked for, so a typing error never hides.
  for (const std::string& argument : arguments) {
    if (isSwitch(argument) || argument == "-h" || argument == "--help" || argument == "--version")
      continue;
    const std::string line =
        "TarnwickLid: unknown option '" + argument + "'\n" + texts.usage + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
  }
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      print(texts.usage);
      return 0;
    }
    if (argument == "--version") {
      print("TarnwickLid " TARNWICK_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

int runLid(const std::vector<std::string>& arguments, const LidSetup& setup) {
  if (const std::optional<int> refused = checkArguments(arguments, setup.daemon.texts))
    return *refused;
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
      // The people's leases are the daemon's alone: it is asked. Without a daemon to answer, the
      // decision rests on the files.
      if (setup.daemon.leases.copies == CopyLayout::handedOver) {
        if (const std::optional<std::string> line =
                askDaemonStatus(setup.daemon.leases.handoverSocket, kStatusAnswerLimit)) {
          print(*line);
          return 0;
        }
      }
      // Termination signals are not watched here, so the reading is never cut short.
      if (const std::optional<LidDecision> decision = currentDecision(setup.daemon))
        print(statusLine(*decision, setup.daemon.texts));
      return 0;
    case LidMode::daemon:
      return Daemon(setup.daemon).run();
    case LidMode::usage:
      break;
  }
  print(setup.daemon.texts.usage);
  return 2;
}

}  // namespace tarnwick
