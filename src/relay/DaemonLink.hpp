// The relay agent's connection to the root daemon's handover socket, on which it hands over the
// user's lease whenever its copy changes.
#pragma once

#include <poll.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// One non-blocking connection to the daemon, served from the agent's own poll loop. The daemon
/// is told the copy's state as frames of the relay's protocol: "relay:" with the copy's bytes, or
/// "revoke" once there is no copy. It hears the state on every (re)connect and at each change; it
/// never answers. Sending never waits: a frame the socket cannot take whole at once ends the
/// connection, and the link connects again at the next retry().
class DaemonLink {
 public:
  /// A link to the daemon's socket at `socketPath`, not yet connected and with no state to hand.
  DaemonLink(std::string socketPath, WriteLog log);

  /// The copy's state after a write (its bytes) or a removal (nothing): sent at once when it
  /// differs from what this connection last sent, and on every later (re)connect.
  void handOver(std::optional<std::string_view> lease);
  /// Connects when not connected, then sends the current state (once one was handed over).
  void retry();

  /// Appends the connection's descriptor, when connected, to `fds`, to hear it end.
  void addTo(std::vector<pollfd>& fds);
  /// Takes what the wait reported for the descriptor of the last addTo(): at the connection's end
  /// (the daemon stopped or restarted) connects again at once.
  void serve(const std::vector<pollfd>& fds);

  bool connected() const { return static_cast<bool>(socket_); }

 private:
  // Sends the state unless this connection has it already; drops the connection when the socket
  // cannot take the frame whole.
  void send();
  // Closes the connection for `why`.
  void drop(const std::string& why);
  // Logs `message` unless it is the one logged last.
  void note(std::string message);

  std::string socketPath_;
  WriteLog log_;
  UniqueFd socket_;
  // The copy's state: its bytes, or nothing for no copy; absent until first handed over.
  std::optional<std::optional<std::string>> state_;
  // Whether this connection has been sent the current state.
  bool sent_ = false;
  std::string lastMessage_;
  std::size_t index_ = 0;
  bool polled_ = false;
};

}  // namespace tarnwick
