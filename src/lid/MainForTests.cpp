// TarnwickLidForTests: the helper built from the same code, taking its paths (and a shorter poll
// interval) from the command line, so that tests run the real process in a sandbox. Never
// installed.
//
//   TarnwickLidForTests [--lease-file=P] [--relay-dir=P] [--users-dir=P] [--tool=P]
//                       [--power-supplies=P] [--home=P] [--runtime-dir=P]
//                       [--poll-interval=SECONDS] [--report-polls] <helper arguments…>
//
// Every other argument goes to the helper unchanged. --report-polls writes "polls: N" to standard
// error when the daemon returns.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lid/HelperModes.hpp"
#include "lid/SystemEnvironment.hpp"

namespace {

using namespace tarnwick;

struct PathOption {
  std::string_view name;
  std::string LidPaths::*member;
};

constexpr PathOption kPathOptions[] = {
    {"--lease-file=", &LidPaths::leaseFile},
    {"--relay-dir=", &LidPaths::relayDirectory},
    {"--users-dir=", &LidPaths::usersDirectory},
    {"--tool=", &LidPaths::tool},
    {"--power-supplies=", &LidPaths::powerSupplyDirectory},
    {"--home=", &LidPaths::homeDirectory},
    {"--runtime-dir=", &LidPaths::runtimeDirectory},
};

// Counts the pauses, one per poll of the daemon.
class CountingSleeper final : public Sleeper {
 public:
  explicit CountingSleeper(Sleeper& inner) : inner_(inner) {}
  bool sleep(Seconds seconds) override {
    ++count;
    return inner_.sleep(seconds);
  }
  long long count = 0;

 private:
  Sleeper& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  LidPaths paths = withUserDirectories(LidPaths{});
  Seconds pollInterval = 5;
  bool reportPolls = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    bool taken = false;
    for (const PathOption& option : kPathOptions) {
      if (argument.starts_with(option.name)) {
        paths.*option.member = std::string(argument.substr(option.name.size()));
        taken = true;
      }
    }
    if (argument.starts_with("--poll-interval=")) {
      pollInterval = std::strtod(argv[i] + std::string_view("--poll-interval=").size(), nullptr);
      taken = true;
    } else if (argument == "--report-polls") {
      reportPolls = taken = true;
    }
    if (!taken) arguments.emplace_back(argument);
  }

  SystemServices system(paths);
  LidEnvironment environment = system.environment(paths, pollInterval);
  CountingSleeper counting(environment.sleeper);
  LidEnvironment counted{
      .paths = environment.paths,
      .userId = environment.userId,
      .pollInterval = environment.pollInterval,
      .clock = environment.clock,
      .sleeper = counting,
      .tool = environment.tool,
      .power = environment.power,
      .log = environment.log,
      .watchTermination = environment.watchTermination,
  };
  const int status = runLid(arguments, counted);
  if (reportPolls) std::fprintf(stderr, "polls: %lld\n", counting.count);
  return status;
}
