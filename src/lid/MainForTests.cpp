// TarnwickLidForTests: the helper built from the same code and set up the same way, with the values
// its command line names in place of the profile's, so that tests run the real process in a
// sandbox with any profile. Never installed.
//
//   TarnwickLidForTests [--profile=macos|linux] [--lease-file=P] [--relay-dir=P]
//                       [--copies=shared-directory|handed-over] [--runtime-root=P]
//                       [--handover-socket=P]
//                       [--trusted-owners=MIN-MAX] [--users-dir=P] [--users-name=TEXT]
//                       [--machine-name=TEXT] [--tool=P] [--logind] [--power-supplies=P]
//                       [--thermal-zones=P] [--heat-guard=HOT,COOL] [--home=P]
//                       [--runtime-dir=P] [--relay-log=P] [--container-lease=P]
//                       [--group-containers=P] [--poll-interval=SECONDS] [--no-folder-watch]
//                       [--report-polls]
//                       <helper arguments…>
//
// The settings start from the profile --profile= names (anywhere on the line; the Linux profile,
// the one this system ships, when none is named) and take each other option in turn. --relay-dir=
// is the shared directory of relayed copies, --handover-socket= the daemon's socket for the leases
// handed over, and --runtime-root= the folder of the users' runtime folders (the relay agent's
// place for its copy when the session names none); --relay-log= and --container-lease= (a lease
// file) or --group-containers= (a folder to search) put the relay agent's files at absolute paths
// instead of in the user's folders. --tool=P switches the override with the tool at P; --logind
// with the login manager's inhibitor lock on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set),
// whatever its place among the options. Every other argument goes to the helper unchanged.
// --thermal-zones= is the folder of thermal zones, --heat-guard= the seconds a zone must stay hot
// before the heat guard holds and all must stay cool before it lets go. --no-folder-watch makes the
// daemon's pauses plain ones, which no change in a folder ends, and has the relay agent watch no
// folder (to measure what the watches cost). --report-polls writes "polls: N" to standard error
// when the daemon returns.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "lid/HelperModes.hpp"
#include "lid/SystemServices.hpp"
#include "places/LidProfile.hpp"

namespace {

using namespace tarnwick;

struct PathOption {
  std::string_view name;
  std::string& (*field)(LidSettings&);
};

constexpr PathOption kPathOptions[] = {
    {"--lease-file=", [](LidSettings& s) -> std::string& { return s.profile.leases.leaseFile; }},
    {"--relay-dir=",
     [](LidSettings& s) -> std::string& { return s.profile.leases.relayDirectory; }},
    {"--runtime-root=",
     [](LidSettings& s) -> std::string& { return s.profile.leases.runtimeRoot; }},
    {"--handover-socket=",
     [](LidSettings& s) -> std::string& { return s.profile.leases.handoverSocket; }},
    {"--users-dir=", [](LidSettings& s) -> std::string& { return s.profile.usersDirectory; }},
    {"--users-name=", [](LidSettings& s) -> std::string& { return s.profile.texts.usersFolder; }},
    {"--machine-name=", [](LidSettings& s) -> std::string& { return s.profile.texts.machine; }},
    {"--tool=", [](LidSettings& s) -> std::string& { return s.profile.tool; }},
    {"--power-supplies=", [](LidSettings& s) -> std::string& { return s.powerSupplyDirectory; }},
    {"--thermal-zones=", [](LidSettings& s) -> std::string& { return s.thermalZoneDirectory; }},
    {"--home=", [](LidSettings& s) -> std::string& { return s.homeDirectory; }},
    {"--runtime-dir=", [](LidSettings& s) -> std::string& { return s.runtimeDirectory; }},
};

// "MIN-MAX" in decimal.
std::optional<OwnerRange> ownerRange(std::string_view text) {
  OwnerRange range{};
  const char* end = text.data() + text.size();
  auto [dash, error] = std::from_chars(text.data(), end, range.first);
  if (error != std::errc() || dash == end || *dash != '-') return std::nullopt;
  auto [last, lastError] = std::from_chars(dash + 1, end, range.last);
  if (lastError != std::errc() || last != end) return std::nullopt;
  return range;
}

// "HOT,COOL" in seconds.
std::optional<HeatGuardTimes> heatGuardTimes(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string hot(text.substr(0, comma));
  const std::string cool(text.substr(comma + 1));
  char* hotEnd = nullptr;
  char* coolEnd = nullptr;
  const HeatGuardTimes times{std::strtod(hot.c_str(), &hotEnd),
                             std::strtod(cool.c_str(), &coolEnd)};
  if (hot.empty() || cool.empty() || *hotEnd != '\0' || *coolEnd != '\0') return std::nullopt;
  return times;
}

[[noreturn]] void refuse(std::string_view argument) {
  std::fprintf(stderr, "unusable option: %.*s\n", static_cast<int>(argument.size()),
               argument.data());
  std::exit(2);
}

// Applies the option `argument` names to `settings`; false when it is none of this program's.
bool applyOption(std::string_view argument, LidSettings& settings) {
  for (const PathOption& option : kPathOptions) {
    if (argument.starts_with(option.name)) {
      option.field(settings) = std::string(argument.substr(option.name.size()));
      return true;
    }
  }
  const auto value = [argument](std::string_view name) -> std::optional<std::string> {
    if (!argument.starts_with(name)) return std::nullopt;
    return std::string(argument.substr(name.size()));
  };
  if (const auto seconds = value("--poll-interval=")) {
    settings.pollInterval = std::strtod(seconds->c_str(), nullptr);
  } else if (const auto layout = value("--copies=")) {
    if (*layout == "shared-directory")
      settings.profile.leases.copies = CopyLayout::sharedDirectory;
    else if (*layout == "handed-over")
      settings.profile.leases.copies = CopyLayout::handedOver;
    else
      refuse(argument);
  } else if (const auto owners = value("--trusted-owners=")) {
    const std::optional<OwnerRange> range = ownerRange(*owners);
    if (!range) refuse(argument);
    settings.profile.leases.trustedOwners = *range;
  } else if (const auto log = value("--relay-log=")) {
    settings.profile.relayLog = {.variable = {}, .fallback = {}, .name = *log};
  } else if (const auto file = value("--container-lease=")) {
    settings.profile.containerLease = {LeaseSource::Kind::file,
                                       {.variable = {}, .fallback = {}, .name = *file}};
  } else if (const auto folder = value("--group-containers=")) {
    settings.profile.containerLease = {LeaseSource::Kind::groupContainers,
                                       {.variable = {}, .fallback = {}, .name = *folder}};
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output or error, or a peer gone from a socket, must not end the program
  // through SIGPIPE: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
  // The Linux profile unless the command line names another; its settings as the shipped program
  // makes them, changed only where the command line says.
  const LidProfile* profile = &kLinuxProfile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with("--profile=")) continue;
    profile = profileNamed(argument.substr(std::string_view("--profile=").size()));
    if (!profile) {
      std::fprintf(stderr, "unknown profile: %s\n", argv[i]);
      return 2;
    }
  }
  LidSettings settings = shippedSettings(*profile);
  bool reportPolls = false;
  bool watchFolders = true;
  bool logind = false;
  std::optional<HeatGuardTimes> heatGuard;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--logind") {
      logind = true;
      continue;
    }
    if (argument.starts_with("--tool="))
      settings.profile.overrideBackend.kind = OverrideBackend::Kind::tool;
    if (argument.starts_with("--profile=") || applyOption(argument, settings)) continue;
    if (argument.starts_with("--heat-guard=")) {
      heatGuard = heatGuardTimes(argument.substr(std::string_view("--heat-guard=").size()));
      if (!heatGuard) refuse(argument);
    } else if (argument == "--report-polls")
      reportPolls = true;
    else if (argument == "--no-folder-watch")
      watchFolders = false;
    else
      arguments.emplace_back(argument);
  }

  if (logind) settings.profile.overrideBackend.kind = OverrideBackend::Kind::logind;

  SystemServices system;
  LidSetup setup = system.setup(settings);
  if (heatGuard) setup.daemon.heatGuard = *heatGuard;
  if (!watchFolders) {
    setup.daemon.sleep = system.plainPause();
    setup.daemon.watchFolders = [] {};
    setup.relay.sourceFolders = nullptr;
  }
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
