// Serves framed messages on listening sockets from the caller's own poll loop: accepts connections,
// judges each peer by its user id, and hands every complete frame to the protocol's handler, which
// may answer it.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"

namespace tarnwick {

/// Whether to keep a connection whose peer had this effective user id when it connected, as the
/// kernel recorded it; judged before a byte is read. False (or a throw) closes it at once.
using PeerFilter = std::function<bool(uid_t peerUid)>;
/// Takes one complete frame and returns the bytes to send back on its connection (none when
/// empty), or nothing when it was no message of the protocol, which closes that connection. An
/// answer the peer's socket cannot take at once also closes it: a peer must read its answers.
using RequestHandler = std::function<std::optional<std::string>(const Frame& frame)>;

/// How much one server takes on: the connections it serves at once and how long one may be silent.
struct ConnectionLimits {
  /// Connections served at once; a connection beyond them is accepted and closed at once, sent
  /// `refusalWhenFull` first when its peer passes the filter.
  std::size_t maximumConnections = 16;
  /// A connection that has sent nothing for this long is closed.
  std::chrono::milliseconds idleLimit = std::chrono::seconds(5);
  /// The most bytes sent to a held connection that its peer has not taken yet, beyond what its
  /// socket holds; past them the connection is closed.
  std::size_t maximumPending = std::size_t{256} * 1024;
  /// The longest frame taken (at most kMaximumFrameLength); a longer one closes its connection.
  std::size_t maximumFrameLength = kMaximumFrameLength;
  /// A connection that holds part of a frame for this long, held or not, is closed: a sender that
  /// trickles its bytes keeps nothing waiting. Zero: no such deadline.
  std::chrono::milliseconds frameDeadline = std::chrono::milliseconds::zero();
  /// Connections of one peer user id served at once; a connection beyond them is closed as it
  /// comes. Zero: no such bound.
  std::size_t maximumPerPeer = 0;
  /// The bytes read from one connection in a second; past them it is not read again until that
  /// second ends, so a peer sending as fast as it can costs a bounded share of the server. Zero:
  /// no such bound.
  std::size_t maximumBytesPerSecond = 0;
  /// The bytes (a frame saying why) a connection refused for `maximumConnections` is sent, without
  /// waiting, before it is closed; empty: none. The bytes outlive the server (the limits stay a
  /// constant expression).
  std::string_view refusalWhenFull = {};
};

/// The listeners of one server and the connections they accepted, served from the caller's own
/// poll(2) loop: addTo() gives the descriptor to wait on (one epoll descriptor over them all),
/// timeout() how long to wait at most for the connections' sake, and serve() takes what came; a
/// wake costs the same however many connections are held. Sockets are non-blocking, so a slow or
/// stuck client holds up nobody; a connection that breaks the wire format or sends a frame the
/// handler refuses is closed alone. Within `limits`, so a flood of connections costs a bounded
/// amount of memory. The callbacks run inside serve(), frames one at a time.
class ConnectionSet {
 public:
  ConnectionSet(std::vector<Listener> listeners, PeerFilter acceptPeer,
                RequestHandler handleRequest, ConnectionLimits limits = {});
  ~ConnectionSet();
  ConnectionSet(ConnectionSet&&) noexcept;
  ConnectionSet& operator=(ConnectionSet&&) noexcept;

  /// Appends the descriptors to wait on to `fds`, and remembers where they start.
  void addTo(std::vector<pollfd>& fds);
  /// Milliseconds to wait at most (-1: no bound): until a connection turns idle, or the end of a
  /// pause in accepting after the process ran out of descriptors.
  int timeout() const;
  /// Serves what the wait reported for the descriptors of the last addTo().
  void serve(const std::vector<pollfd>& fds);

  /// Names one connection for as long as it is open; never reused.
  using ConnectionId = std::uint64_t;
  /// While a frame is handled: the connection it came on.
  ConnectionId handling() const { return handling_; }
  /// While a frame is handled: the effective user id its peer had when it connected.
  uid_t handlingPeer() const { return handlingPeer_; }
  /// Closes connection `id` (none when it is not open); onClose's callback runs for it, at once
  /// outside serve() and once the frames are handled inside it.
  void close(ConnectionId id);
  /// The connections open now.
  std::size_t size() const;
  /// Keeps the connection whose frame is being handled open however long its peer stays silent:
  /// it ends when the peer closes it (or breaks the wire format). It still counts towards the
  /// connections served at once. What is sent to it, its answers included, waits for its peer
  /// within `maximumPending` bytes.
  void holdHandled() { holdHandled_ = true; }
  /// Sends `bytes` to the held connection `id` outside the handling of its frames, without waiting:
  /// what its socket cannot take now is kept and sent as the peer reads. A peer that leaves more
  /// than `maximumPending` bytes untaken has its connection closed here (onClose's callback runs
  /// before this returns). False when the connection is not open (any more).
  bool sendTo(ConnectionId id, std::string_view bytes);
  /// Called with a connection's id as it closes, for whatever reason, inside serve().
  void onClose(std::function<void(ConnectionId)> closed) { closed_ = std::move(closed); }

 private:
  struct Connection;
  /// Reads what `connection` has ready, delivers its complete frames and sends their answers;
  /// false when it is finished: closed by the peer, failed, broke the wire format, or could not
  /// take an answer.
  bool service(Connection& connection);
  /// Whether the filter keeps a peer of user `peer`; a throw is a no.
  bool acceptsPeer(uid_t peer) const;
  /// Accepts what listener `index` has waiting.
  void acceptFrom(std::size_t index);
  /// Serves what the wait reported for connection `id`.
  void serveConnection(ConnectionId id, std::uint32_t events);
  /// Marks `connection` closed, to be dropped at the next dropClosed().
  void markClosed(Connection& connection);
  /// Watches the connection's socket for reading unless it is resting, and for writing while it
  /// has bytes waiting.
  void followOutbox(Connection& connection);
  /// Counts `bytes` read from `connection` against its second's budget, resting it when spent.
  void spend(Connection& connection, std::size_t bytes);
  /// Reads again from the connections whose rest has ended.
  void wakeRested();
  /// Closes the connections past their deadlines (idle, or holding part of a frame too long).
  void closeOverdue();
  /// Drops the closed connections, telling onClose's callback of each.
  void dropClosed();
  /// Lets the listeners' descriptors be waited on, or not while accepting pauses.
  void listen(bool on);
  std::vector<Listener> listeners_;
  PeerFilter acceptPeer_;
  RequestHandler handleRequest_;
  ConnectionLimits limits_;
  /// One epoll descriptor over the listeners and every connection, so that a wake costs the same
  /// however many connections are open.
  UniqueFd epoll_;
  std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections_;
  /// The connections a deadline applies to (not held, or holding part of a frame), and the ones
  /// closed since the last drop.
  std::unordered_set<ConnectionId> timed_;
  std::vector<ConnectionId> closing_;
  /// The connections resting after spending their second's budget.
  std::vector<ConnectionId> resting_;
  /// Open connections per peer user id.
  std::unordered_map<uid_t, std::size_t> perPeer_;
  /// What one read takes: a frame of the longest the limits allow, and its length field.
  std::vector<char> buffer_;
  bool acceptPaused_ = false;
  bool listening_ = false;
  ConnectionId nextId_ = 1;
  ConnectionId handling_ = 0;
  uid_t handlingPeer_ = 0;
  bool holdHandled_ = false;
  std::function<void(ConnectionId)> closed_;
  std::size_t first_ = 0;
};

}  // namespace tarnwick
