// `tarnwick --serve`: the per-user service. One loop on one thread answers commands on its socket
// and steps the companion every poll interval and at once after each command, until a termination
// signal.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "companion/Companion.hpp"
#include "companion/CompanionSetup.hpp"
#include "core/base/Time.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {

/// Where the service listens and how often it steps.
struct ServiceSetup {
  CompanionSetup companion;
  /// Sockets handed over by the service manager; the service's own is taken from them when there.
  std::vector<ActivatedSocket> activated;
  /// The session's runtime directory (XDG_RUNTIME_DIR), unset when there is none.
  std::optional<std::string> xdgRuntimeDir;
  Seconds pollInterval;
  /// The pause while there is nothing to watch (no session, no trigger, nothing held): only new
  /// settings can change that without a command, and a command is served at once anyway.
  Seconds restingInterval;
};

/// The service's loop: its listeners and their connections, the termination signals and the
/// deadline of the next poll, waited on together in one poll(2).
class CompanionService {
 public:
  /// Serves `listeners` for `companion`; a peer whose user is not `self` is refused before a byte
  /// is read. `clock` schedules the polls: every `pollInterval`, or `restingInterval` while the
  /// companion watches nothing.
  CompanionService(Companion& companion, std::vector<Listener> listeners, uid_t self,
                   TerminationSignals& signals, Clock clock, Seconds pollInterval,
                   Seconds restingInterval);
  CompanionService(const CompanionService&) = delete;
  CompanionService& operator=(const CompanionService&) = delete;

  /// The answer to one frame: the state after a command; the settings in force for a settings
  /// request without payload, and for one with a payload the settings in force after writing it
  /// (or refusing it); the state for a subscription, whose connection is held open and sent each
  /// new state; nothing (which closes the connection) for any other frame. A run request starts
  /// a hold of the run's own and holds its connection open: the hold ends when the connection
  /// closes, whatever the other commands did meanwhile. While as many subscriptions and runs are
  /// open as the service follows, another is answered with a refusal that says so. A command that
  /// changes what is held is answered once the desktop has answered for its inhibitors, or half a
  /// second later with the state in force then.
  std::optional<std::string> answer(const Frame& frame);

  /// One turn: waits for a frame, a termination signal or the next poll's deadline (not at all
  /// once it has come), answers the frames that came, then polls the companion when its deadline
  /// has come or a command came, so that the pause after a command is chosen afresh; last, sends
  /// the state to each subscriber it has changed for. False when a termination signal came.
  bool step();

 private:
  // Milliseconds from the clock's now to the next poll, rounded up; 0 when it is due.
  int untilNextPoll() const;
  // A connection closed: the run's hold it kept, if any, ends; a subscription ends.
  void closed(ConnectionSet::ConnectionId connection);
  // Sends the companion's latest state to the subscribers it differs for (the instant aside).
  void push();
  // The refusal of a subscription or run while as many are open as the service follows; nothing
  // while there is room.
  std::optional<std::string> following() const;
  // Answers the commands kept waiting for the desktop once it has answered, or their wait is over.
  void answerWaiting();

  Companion& companion_;
  TerminationSignals& signals_;
  Clock clock_;
  Seconds pollInterval_;
  Seconds restingInterval_;
  ConnectionSet connections_;
  // Unset: poll at the next turn.
  std::optional<Instant> nextPoll_;
  std::vector<pollfd> fds_;
  // The open run connections and the holds they keep.
  std::vector<std::pair<ConnectionSet::ConnectionId, RunHolds::Id>> runs_;
  // The commands whose answer waits a moment for the desktop's inhibitors, and until when.
  std::vector<std::pair<ConnectionSet::ConnectionId, Instant>> waiting_;
  // The subscribed connections and the state last sent to each.
  std::vector<std::pair<ConnectionSet::ConnectionId, CompanionState>> subscribers_;
};

/// Runs the service: listens (peers of other users are refused), polls at once and every poll
/// interval (the resting interval while there is nothing to watch), answers each command with the
/// state after it. A termination signal revokes the lid lease, releases the inhibitors and returns
/// 0; a socket it cannot listen on returns 1.
int runService(ServiceSetup setup);

}  // namespace tarnwick
