// Serves framed messages on listening sockets: accepts connections, judges each peer by its user
// id, and hands every complete frame to the protocol's handler, which may answer it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"

namespace tarnwick {

/// Whether to keep a connection whose peer had this effective user id when it connected, as the
/// kernel recorded it; judged before a byte is read. False (or a throw) closes it at once.
using PeerFilter = std::function<bool(uid_t peerUid)>;
/// Takes one complete frame; returns whether it was a message of the protocol. False (or a throw)
/// closes that connection.
using FrameHandler = std::function<bool(const Frame& frame)>;
/// Takes one complete frame and returns the bytes to send back on its connection (none when
/// empty), or nothing when it was no message of the protocol, which closes that connection. An
/// answer the peer's socket cannot take at once also closes it: a peer must read its answers.
using RequestHandler = std::function<std::optional<std::string>(const Frame& frame)>;

/// How much one server takes on: the connections it serves at once and how long one may be silent.
struct ConnectionLimits {
  /// Connections served at once; a connection beyond them is accepted and closed at once.
  std::size_t maximumConnections = 16;
  /// A connection that has sent nothing for this long is closed.
  std::chrono::milliseconds idleLimit = std::chrono::seconds(5);
};

/// Runs the listeners on a thread of its own until it is destroyed. Sockets are non-blocking and
/// served from one poll loop, so a slow or stuck client holds up nobody; a connection that breaks
/// the wire format or sends a frame the handler refuses is closed alone. Within `limits`, so a
/// flood of connections costs a bounded amount of memory. Both callbacks run on that thread,
/// frames one at a time.
class MessageServer {
 public:
  /// Starts serving, or the error when the thread or its wake-up descriptor cannot be made.
  static Result<std::unique_ptr<MessageServer>> start(std::vector<Listener> listeners,
                                                      PeerFilter acceptPeer,
                                                      FrameHandler handleFrame,
                                                      ConnectionLimits limits = {});
  /// As above, with every frame answered by `handleRequest`.
  static Result<std::unique_ptr<MessageServer>> answering(std::vector<Listener> listeners,
                                                          PeerFilter acceptPeer,
                                                          RequestHandler handleRequest,
                                                          ConnectionLimits limits = {});
  ~MessageServer();
  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

 private:
  MessageServer(std::vector<Listener> listeners, PeerFilter acceptPeer,
                RequestHandler handleRequest, ConnectionLimits limits, UniqueFd wake);
  void serve();

  std::vector<Listener> listeners_;
  PeerFilter acceptPeer_;
  RequestHandler handleRequest_;
  ConnectionLimits limits_;
  UniqueFd wake_;
  std::thread thread_;
};

}  // namespace tarnwick
