// The relay agent as one piece: its start-up, listeners, receiver and loop.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ipc/Listener.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "relay/RelayAgent.hpp"
#include "relay/RelayReceiver.hpp"

namespace tarnwick {

/// What the agent takes from its process; the relay mode fills it with the real values.
struct RelaySetup {
  std::string copy;       // the user's relayed copy (relayedCopyPath in a shared directory)
  CopyFolder copyFolder;  // the kind of folder the copy lies in
  LeaseSource leaseFile;  // where the app keeps its lease file
  // The user the agent serves (the relay mode passes the real user id): owns a private copy folder
  // and the private fallback runtime directory, and is the only peer uid whose messages are taken.
  uid_t uid;
  const char* xdgRuntimeDir;               // XDG_RUNTIME_DIR, or null
  std::vector<ActivatedSocket> activated;  // sockets handed over by the service manager
  Clock clock;
  std::function<void(Seconds)> sleep;  // the pause between passes
  WriteLog log;
};

/// The relayed copy's path in a shared directory: the directory, "/", the user id in decimal,
/// ".json".
std::string relayedCopyPath(const std::string& relayDirectory, uid_t uid);

/// Appends standard error to the file at `logPath`, made when missing (its folder too). Standard
/// error is replaced only once the file is open, so a failure leaves it as it was.
Result<void> redirectStandardError(const std::string& logPath);

class Relay {
 public:
  /// Starts the agent: logs "relay started for uid N -> path", listens on every service name in
  /// order (logging "cannot listen on " for each that fails) and logs "listening on A, B"; paths,
  /// names and error texts escaped for the log.
  explicit Relay(RelaySetup setup);
  ~Relay();

  RelayReceiver& receiver() { return receiver_; }
  RelayAgent& agent() { return agent_; }
  /// The loop, forever.
  [[noreturn]] void run() { agent_.run(setup_.sleep); }

 private:
  RelaySetup setup_;
  RelayReceiver receiver_;
  RelayAgent agent_;
  std::unique_ptr<MessageServer> server_;
};

}  // namespace tarnwick
