// TarnwickCompanionForTests: the companion service with the machine it watches taken from folders
// its command line names, so that tests fake power supplies, displays and applications. Never
// installed.
//
//   TarnwickCompanionForTests [--power-supplies=P] [--proc=P] [--drm=P] [--mountinfo=P]
//                             [--poll-interval=SECONDS] [--heartbeat-interval=SECONDS]
//                             --serve
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "companion/SystemCompanion.hpp"
#include "companion/client/Translation.hpp"

int main(int argc, char** argv) {
  // A closed standard output or error, or a peer gone from a socket, must not end the program
  // through SIGPIPE: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
  using namespace tarnwick;
  translateTexts();
  CompanionPlaces places = currentUserPlaces();
  double pollInterval = 5;
  double heartbeatInterval = 15;
  bool serve = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [argument](std::string_view name) -> const char* {
      return argument.starts_with(name) ? argument.data() + name.size() : nullptr;
    };
    if (const char* folder = value("--power-supplies="))
      places.powerSupplies = folder;
    else if (const char* proc = value("--proc="))
      places.machine.proc = proc;
    else if (const char* drm = value("--drm="))
      places.machine.drm = drm;
    else if (const char* table = value("--mountinfo="))
      places.machine.mountInfo = table;
    else if (const char* seconds = value("--poll-interval="))
      pollInterval = std::strtod(seconds, nullptr);
    else if (const char* heartbeat = value("--heartbeat-interval="))
      heartbeatInterval = std::strtod(heartbeat, nullptr);
    else if (argument == "--serve")
      serve = true;
    else
      return 2;
  }
  if (!serve) return 2;
  ServiceSetup setup = systemService(places);
  setup.pollInterval = pollInterval;
  setup.restingInterval = std::min(pollInterval * 6, setup.restingInterval);
  setup.companion.heartbeatInterval = heartbeatInterval;
  return runService(std::move(setup));
}
