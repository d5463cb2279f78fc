// The leases people hand the daemon over its own socket: each person's relay agent keeps one
// connection and sends the lease it holds, the kernel's record of the peer names its owner, and
// nothing on disk is trusted or even looked at. Served from the daemon's one loop.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "places/LidSettings.hpp"
#include "platform/fd/Result.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/MessageServer.hpp"

namespace tarnwick {

/// "status" asks for the daemon's current verdict, answered with a "status" frame holding the
/// status line (lid/CurrentDecision.hpp statusLine).
inline constexpr std::string_view kStatusSelector = "status";

/// How much the socket takes on. One held connection per person, and a few more while a new one
/// replaces it; a connection that has not yet handed over a lease (or asked for the status) within
/// two seconds is closed, as is one that holds part of a frame that long. A frame holds at most a
/// lease, and a connection is read at most 64 KiB a second (an agent sends a lease at a change).
inline constexpr ConnectionLimits kHandoverLimits{
    .maximumConnections = 6144,
    .idleLimit = std::chrono::seconds(2),
    .maximumPending = 4096,
    .maximumFrameLength = LidLease::maximumFileSize + 64,
    .frameDeadline = std::chrono::seconds(2),
    .maximumPerPeer = 4,
    .maximumBytesPerSecond = std::size_t{64} * 1024,
};

/// One person's lease as handed over.
struct HandedLease {
  uid_t uid;
  /// The lease, when the bytes handed over decode as one.
  std::optional<LidLease> lease;
  /// The person's agent is connected now.
  bool connected;
};

/// The daemon's socket: the listener and the connections of the people's relay agents, and the
/// lease each person handed over last. A lease stays in force after its connection ends, for as
/// long as its own rules allow; "revoke" ends it at once. Only root and the trusted owners may
/// connect.
class LeaseHandover {
 public:
  LeaseHandover(Listener listener, OwnerRange trustedOwners,
                ConnectionLimits limits = kHandoverLimits);
  // The connections' callbacks hold this object's address.
  LeaseHandover(const LeaseHandover&) = delete;
  LeaseHandover& operator=(const LeaseHandover&) = delete;

  /// The descriptors to wait on, appended to `fds`.
  void addTo(std::vector<pollfd>& fds) { connections_.addTo(fds); }
  /// Milliseconds to wait at most for the connections' sake (-1: no bound).
  int timeout() const { return connections_.timeout(); }
  /// Serves what the wait reported for the descriptors of the last addTo(); true when a person's
  /// lease arrived, changed or was revoked.
  bool serve(const std::vector<pollfd>& fds);

  /// Every person who handed something over or is connected, in user id order. The bytes are
  /// decoded here, once per lease handed over.
  std::vector<HandedLease> leases();
  /// The line "status" is answered with from now on.
  void answerStatusWith(std::string line) { statusLine_ = std::move(line); }

 private:
  struct Person {
    /// The bytes handed over last; none before a lease, and after revoke.
    std::optional<std::string> bytes;
    /// Their decoding, redone when the bytes change.
    std::optional<LidLease> lease;
    bool decoded = true;
    /// The connection that handed them over; 0 when it has ended.
    ConnectionSet::ConnectionId connection = 0;
  };
  // Takes one frame of the connection being handled.
  std::optional<std::string> take(const Frame& frame);
  // Makes the connection being handled the person's own, closing any earlier one.
  Person& personHandled();
  void closed(ConnectionSet::ConnectionId id);

  ConnectionSet connections_;
  std::map<uid_t, Person> people_;
  std::map<ConnectionSet::ConnectionId, uid_t> owners_;
  std::string statusLine_;
  bool changed_ = false;
};

/// The daemon's listener at `path`: the socket the service manager handed over when there is one
/// (the first of `activated`), else a new one bound at `path` and opened to every user (the
/// folder holding it decides who may reach it).
Result<Listener> openHandoverListener(const std::string& path,
                                      const std::vector<ActivatedSocket>& activated);

/// Asks the daemon listening at `path` for its status line, waiting at most `limit` seconds;
/// nothing when no daemon answers.
std::optional<std::string> askDaemonStatus(const std::string& path, double limit);

}  // namespace tarnwick
