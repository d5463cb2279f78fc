// TarnwickLidForTests: the helper built from the same code and set up the same way, with the values
// its command line names (paths, a shorter poll interval) in place of the fixed ones, so that tests
// run the real process in a sandbox. Never installed.
//
//   TarnwickLidForTests [--lease-file=P] [--relay-dir=P] [--users-dir=P] [--tool=P] [--logind]
//                       [--power-supplies=P] [--home=P] [--runtime-dir=P]
//                       [--poll-interval=SECONDS] [--report-polls] <helper arguments…>
//
// --tool=P switches the override with the tool at P; --logind with the login manager's inhibitor
// lock on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set), whatever its place among the options.
// Every other argument goes to the helper unchanged. --report-polls writes "polls: N" to standard
// error when the daemon returns.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lid/HelperModes.hpp"
#include "lid/SystemServices.hpp"

namespace {

using namespace tarnwick;

struct PathOption {
  std::string_view name;
  std::string& (*field)(LidSettings&);
};

constexpr PathOption kPathOptions[] = {
    {"--lease-file=", [](LidSettings& s) -> std::string& { return s.leases.leaseFile; }},
    {"--relay-dir=", [](LidSettings& s) -> std::string& { return s.leases.relayDirectory; }},
    {"--users-dir=", [](LidSettings& s) -> std::string& { return s.usersDirectory; }},
    {"--tool=", [](LidSettings& s) -> std::string& { return s.tool; }},
    {"--power-supplies=", [](LidSettings& s) -> std::string& { return s.powerSupplyDirectory; }},
    {"--home=", [](LidSettings& s) -> std::string& { return s.homeDirectory; }},
    {"--runtime-dir=", [](LidSettings& s) -> std::string& { return s.runtimeDirectory; }},
};

}  // namespace

int main(int argc, char** argv) {
  // The shipped program's settings, changed only where the command line says.
  LidSettings settings = shippedSettings();
  bool reportPolls = false;
  bool logind = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    bool taken = false;
    for (const PathOption& option : kPathOptions) {
      if (argument.starts_with(option.name)) {
        option.field(settings) = std::string(argument.substr(option.name.size()));
        taken = true;
      }
    }
    if (argument.starts_with("--poll-interval=")) {
      settings.pollInterval =
          std::strtod(argv[i] + std::string_view("--poll-interval=").size(), nullptr);
      taken = true;
    } else if (argument == "--report-polls") {
      reportPolls = taken = true;
    } else if (argument == "--logind") {
      logind = taken = true;
    } else if (argument.starts_with("--tool=")) {
      settings.overrideBackend.kind = OverrideBackend::Kind::tool;
    }
    if (!taken) arguments.emplace_back(argument);
  }

  if (logind) settings.overrideBackend.kind = OverrideBackend::Kind::logind;

  SystemServices system;
  LidSetup setup = system.setup(settings);
  // Counts the pauses, one per poll of the daemon.
  long long polls = 0;
  setup.daemon.sleep = [pause = setup.daemon.sleep, &polls](Seconds seconds) {
    ++polls;
    return pause(seconds);
  };
  const int status = runLid(arguments, setup);
  if (reportPolls) std::fprintf(stderr, "polls: %lld\n", polls);
  return status;
}
