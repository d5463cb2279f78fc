// Relay mode, not yet built: the dispatch exists so that the command line is complete.
#include "RelayMode.hpp"

namespace tarnwick {

int runRelay(LidEnvironment& environment) {
  environment.log("relay mode is not available in this build");
  return 1;
}

}  // namespace tarnwick
