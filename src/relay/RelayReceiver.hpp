// The relay agent's receiving end: vets connections and relays the leases the app sends.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/lid/LeaseRelay.hpp"
#include "core/lid/Time.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "relay/RelayedCopy.hpp"

namespace tarnwick {

/// Where the relay's lines go (the program's log function).
using LogSink = std::function<void(std::string_view)>;
/// The current time.
using Clock = std::function<Instant()>;

/// The delegate of every listener and the exported object of every connection it accepts. Its
/// messages arrive on the server's thread while the agent's loop reads lastReceived on another.
class RelayReceiver final : public LeaseRelaying, public ListenerDelegate {
 public:
  /// A receiver for the relayed copy at `destination`; lastReceived starts absent.
  RelayReceiver(std::string destination, LogSink log, Clock clock = currentInstant);

  /// The full path of this user's relayed copy.
  const std::string& destination() const { return copy_.path(); }
  /// When the last decodable lease arrived; absent at start and after revoke.
  std::optional<Instant> lastReceived() const;
  /// The relayed copy, shared with the agent's loop.
  RelayedCopy& copy() { return copy_; }

  /// Accepts only peers running under this process's real user id, and exports itself on them.
  bool shouldAcceptNewConnection(IncomingConnection& connection) override;
  /// A lease: notes the time and writes the copy (a failed write is silent). Anything else that
  /// does not decode as a lease is logged and changes nothing.
  void relay(std::string_view lease) override;
  /// Forgets the last lease and removes the copy; failures are silent.
  void revoke() override;

 private:
  RelayedCopy copy_;
  LogSink log_;
  Clock clock_;
  /// Guards lastReceived_ alone; never held across file work or logging.
  mutable std::mutex lock_;
  std::optional<Instant> lastReceived_;
};

}  // namespace tarnwick
