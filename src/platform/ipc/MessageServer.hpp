// Serves LeaseRelaying on listening sockets: accepts connections, asks a delegate whether to keep
// each one, and delivers the framed messages to the object the delegate exported on it.
#pragma once

#include <sys/types.h>

#include <thread>
#include <vector>

#include "core/lid/LeaseRelay.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/Listener.hpp"

namespace tarnwick {

/// A connection just accepted, as its listener's delegate sees it before anything is read.
class IncomingConnection {
 public:
  IncomingConnection(uid_t effectiveUserIdentifier, pid_t processIdentifier)
      : effectiveUserIdentifier_(effectiveUserIdentifier), processIdentifier_(processIdentifier) {}

  /// The peer's effective user id when it connected, as the kernel recorded it.
  uid_t effectiveUserIdentifier() const { return effectiveUserIdentifier_; }
  pid_t processIdentifier() const { return processIdentifier_; }

  /// The object that receives this connection's messages. A connection accepted without one is
  /// closed at its first message.
  void setExportedObject(LeaseRelaying& object) { exportedObject_ = &object; }
  LeaseRelaying* exportedObject() const { return exportedObject_; }

 private:
  uid_t effectiveUserIdentifier_;
  pid_t processIdentifier_;
  LeaseRelaying* exportedObject_ = nullptr;
};

class ListenerDelegate {
 public:
  virtual ~ListenerDelegate() = default;
  /// Whether to keep a new connection; false closes it at once. Called on the server's thread.
  virtual bool shouldAcceptNewConnection(IncomingConnection& connection) = 0;
};

/// Runs the listeners on a thread of its own until it is destroyed. Sockets are non-blocking and
/// served from one poll loop, so a slow or stuck client holds up nobody; a connection that breaks
/// the wire format is closed alone. Messages are delivered one at a time, on that thread.
class MessageServer {
 public:
  /// Starts serving; throws std::system_error when the thread or its wake-up descriptor cannot be
  /// made. `delegate` must outlive the server.
  MessageServer(std::vector<Listener> listeners, ListenerDelegate& delegate);
  ~MessageServer();
  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

 private:
  void serve();

  std::vector<Listener> listeners_;
  ListenerDelegate& delegate_;
  UniqueFd wake_;
  std::thread thread_;
};

}  // namespace tarnwick
