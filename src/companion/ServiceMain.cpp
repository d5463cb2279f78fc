// tarnwick-companion: the per-user companion service that `tarnwick --serve` starts.
#include <cstdio>
#include <string_view>

#include "companion/CommandLine.hpp"
#include "companion/SystemCompanion.hpp"

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 2 || std::string_view(argv[1]) != "--serve") {
    std::fputs(usageText().data(), stderr);
    return 2;
  }
  return runService(systemService(currentUserPlaces()));
}
