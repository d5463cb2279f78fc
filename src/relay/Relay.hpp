// The relay agent as one piece: its start-up, listeners, receiver, link to the daemon and loop.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/ChangeSpacing.hpp"
#include "places/RelayFiles.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "platform/process/TerminationSignals.hpp"
#include "platform/watch/FolderWatch.hpp"
#include "relay/DaemonLink.hpp"
#include "relay/RelayAgent.hpp"
#include "relay/RelayReceiver.hpp"

namespace tarnwick {

/// What the agent takes from its process; the relay mode fills it with the real values.
struct RelaySetup {
  std::string copy;       // the user's relayed copy (relayedCopyPath in a shared directory)
  CopyFolder copyFolder;  // the kind of folder the copy lies in
  LeaseSource leaseFile;  // where the app keeps its lease file
  // The daemon's socket the agent hands its lease to (the handed-over layout); empty for none.
  std::string handoverSocket;
  // The user the agent serves (the relay mode passes the real user id): owns a private copy folder
  // and the private fallback runtime directory, and is the only peer uid whose messages are taken.
  uid_t uid;
  const char* xdgRuntimeDir;               // XDG_RUNTIME_DIR, or null
  std::vector<ActivatedSocket> activated;  // sockets handed over by the service manager
  // The folders where the app's lease file can appear, change or go, watched so that a change
  // starts a pass at once; empty: none are watched, and only the interval starts passes.
  std::function<std::set<std::string>()> sourceFolders;
  // The process's termination signals, already watched, at which the loop ends; null for none.
  TerminationSignals* signals;
  Clock clock;
  WriteLog log;
};

/// Appends standard error to the file at `logPath`, made when missing (its folder too). Standard
/// error is replaced only once the file is open, so a failure leaves it as it was.
Result<void> redirectStandardError(const std::string& logPath);

/// The agent on one thread: a single poll(2) loop waits on the termination signals, the watch of
/// the app's lease folders, the relay's connections and the link to the daemon, and runs a pass
/// every kRelayPollInterval, or as soon as a change in those folders may be read
/// (core/base/ChangeSpacing.hpp). A lease the app sends is handed to the daemon, then written, in
/// the loop turn that reads it.
class Relay {
 public:
  /// Starts the agent: logs "relay started for uid N -> path", listens on every service name in
  /// order (logging "cannot listen on " for each that fails) and logs "listening on A, B"; paths,
  /// names and error texts escaped for the log. The first pass runs in the first turn.
  explicit Relay(RelaySetup setup);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  RelayReceiver& receiver() { return receiver_; }
  RelayAgent& agent() { return agent_; }

  /// One turn of the loop: waits until something is ready or the next pass is due, at most
  /// `longest` milliseconds (no bound when negative), serves what came and runs the pass when it
  /// is due. False once a termination signal has arrived.
  bool turn(int longest = -1);
  /// Turns until a termination signal arrives.
  void run() {
    while (turn()) {
    }
  }

 private:
  using SteadyClock = ChangeSpacing::Clock;

  // The agent's pass, then the link's retry and the folders' watch; sets when the next pass is due.
  void pass();
  // Opens the folder watch on first use (logging once when it cannot) and, when the folders must
  // be listed again, watches what they list until the list holds no folder newly watched; true
  // when one was.
  bool watchFolders();

  RelaySetup setup_;
  RelayReceiver receiver_;
  RelayAgent agent_;
  std::optional<ConnectionSet> connections_;
  std::optional<DaemonLink> link_;

  std::optional<FolderWatch> watch_;
  bool watchTried_ = false;
  bool relist_ = true;
  ChangeSpacing spacing_;
  // When folder changes that arrived may be read (held back by their spacing); none pending when
  // absent.
  std::optional<SteadyClock::time_point> changesAt_;
  SteadyClock::time_point nextPass_;
  std::vector<pollfd> fds_;
};

}  // namespace tarnwick
