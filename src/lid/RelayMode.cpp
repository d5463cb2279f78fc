// Relay mode: the relay agent with its log in the user's home and the sockets the service manager
// may have handed over.
#include "lid/RelayMode.hpp"

#include <unistd.h>

#include <cstdlib>

#include "relay/Relay.hpp"

namespace tarnwick {

int runRelay(LidEnvironment& environment) {
  const std::string relayLog = environment.paths.relayLog();
  // Standard error moves only once the log is open; otherwise it stays where it was.
  if (const std::error_code error = redirectStandardError(relayLog))
    environment.log("cannot open the relay log " + relayLog + ": " + error.message());

  const std::string& runtimeDirectory = environment.paths.runtimeDirectory;
  Relay relay(RelaySetup{
      .relayDirectory = environment.paths.relayDirectory,
      .home = environment.paths.homeDirectory,
      .uid = environment.userId,
      .xdgRuntimeDir = runtimeDirectory.empty() ? nullptr : runtimeDirectory.c_str(),
      .activated = activatedSockets(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                                    std::getenv("LISTEN_FDNAMES"), ::getpid()),
      .clock = environment.clock,
      .sleep = [&environment](Seconds seconds) { environment.sleeper.sleep(seconds); },
      .log = environment.log,
  });
  relay.run();
}

}  // namespace tarnwick
