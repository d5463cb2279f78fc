// TarnwickLidActionsForTests: the lid actions run once on the current session bus and system bus,
// with the real desktops' settings, so that a harness of the real power managers can drive them.
// Never installed.
//
//   TarnwickLidActionsForTests leave|restore|status [--state=FILE] [--config=DIR]
//                              [--gsettings=PATH]
//
// leave: puts back what an earlier run left, then makes the power manager that acts on the lid
// leave it alone, keeping the values found in the state file (by default the service's own).
// restore: puts back what the state file says, where the value is still the one set.
// status: says who acts on the lid and changes nothing. Each prints the lid's part of the state
// as one JSON object on standard output and the log on standard error; exit status 0 when the lid
// is left alone (leave), settled (restore) or found (status), 1 otherwise, 2 for a wrong
// argument. No lid is followed and no session locked.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "companion/LidActions.hpp"
#include "companion/SystemCompanion.hpp"

int main(int argc, char** argv) {
  using namespace tarnwick;
  CompanionPlaces places = currentUserPlaces();
  std::string_view mode;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [argument](std::string_view name) -> const char* {
      return argument.starts_with(name) ? argument.data() + name.size() : nullptr;
    };
    if (const char* file = value("--state="))
      places.lidRecordPath = file;
    else if (const char* folder = value("--config="))
      places.configHome = folder;
    else if (const char* tool = value("--gsettings="))
      places.gsettings = tool;
    else if (mode.empty() && (argument == "leave" || argument == "restore" || argument == "status"))
      mode = argument;
    else
      return 2;
  }
  if (mode.empty()) return 2;

  LidActionServices services = systemLidActions(places);
  services.watchLid = nullptr;
  services.lockSession = nullptr;
  const WriteLog log = [](std::string_view line) { std::cerr << line << '\n'; };
  if (mode == "status") {
    const Result<std::vector<InhibitorEntry>> entries = services.listInhibitors();
    if (!entries) {
      std::cerr << entries.error().message() << '\n';
      return 1;
    }
    const FoundLidActor found =
        findLidActor(*entries, services.uid, services.processName, {"Tarnwick Lid", "Tarnwick"});
    std::cout << LidHandling{.actor = std::string(lidActorName(found.actor)),
                             .holder = found.who,
                             .done = "none",
                             .problem = std::nullopt}
                     .toJson()
                     .dump()
              << '\n';
    return 0;
  }
  const std::string record = services.recordPath;
  LidActions actions(std::move(services), log);
  actions.follow(mode == "leave");
  std::cout << actions.handling().toJson().dump() << '\n';
  if (mode == "leave")
    return actions.handling().done == "leftAlone" || actions.handling().done == "notNeeded" ? 0 : 1;
  return ::access(record.c_str(), F_OK) != 0 ? 0 : 1;
}
