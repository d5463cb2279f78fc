// Relay mode: the relay agent with its log in the user's folders and the sockets the service
// manager may have handed over.
#include "lid/RelayMode.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/log/LogText.hpp"
#include "relay/Relay.hpp"

namespace tarnwick {

void runRelay(const RelayModeSetup& setup) {
  const std::string& relayLog = setup.places.log;
  // Standard error moves only once the log is open; otherwise it stays where it was.
  if (const Result<void> redirected = redirectStandardError(relayLog); !redirected)
    setup.log("cannot open the relay log " + escapeLogText(relayLog) + ": " +
              escapeLogText(redirected.error().code.message()));

  const std::string& runtimeDirectory = setup.runtimeDirectory;
  Relay relay(RelaySetup{
      .copy = setup.places.copy,
      .copyFolder = setup.places.copyFolder,
      .leaseFile = setup.places.leaseFile,
      .uid = setup.userId,
      .xdgRuntimeDir = runtimeDirectory.empty() ? nullptr : runtimeDirectory.c_str(),
      .activated = activatedSockets(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                                    std::getenv("LISTEN_FDNAMES"), ::getpid()),
      .clock = setup.clock,
      .sleep = [&setup](Seconds seconds) { setup.sleep(seconds); },
      .log = setup.log,
  });
  relay.run();
}

}  // namespace tarnwick
