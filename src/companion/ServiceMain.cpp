// tarnwick-companion: the per-user companion service that `tarnwick --serve` starts.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "companion/SystemCompanion.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "companion/client/Translation.hpp"

int main(int argc, char** argv) {
  // A closed standard output or error, or a peer gone from a socket, must not end the program
  // through SIGPIPE: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
  using namespace tarnwick;
  translateTexts();
  if (argc != 2 || std::string_view(argv[1]) != "--serve") {
    std::fputs(usageText().data(), stderr);
    return 2;
  }
  return runService(systemService(currentUserPlaces()));
}
