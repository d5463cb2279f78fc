// The relay agent's receiving end: vets connections and relays the leases the app sends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Time.hpp"
#include "core/lid/LeaseRelay.hpp"
#include "places/RelayFiles.hpp"
#include "platform/fd/Result.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "platform/log/LineWriter.hpp"
#include "relay/RelayedCopy.hpp"

namespace tarnwick {

/// The relay's connections: sixteen served at once. The companion app keeps one connection and
/// may be silent on it for as long as a live lease's heartbeat may age (45 seconds), so only a
/// connection silent for longer than that, with a margin, is closed as idle.
inline constexpr ConnectionLimits kRelayConnectionLimits{.maximumConnections = 16,
                                                         .idleLimit = std::chrono::seconds(60)};

/// The judge of every connection to the relay's services and the recipient of their messages,
/// which arrive on the agent's own loop (its ConnectionSet).
class RelayReceiver final : public LeaseRelaying {
 public:
  /// A receiver for the relayed copy at `destination` (in a folder of `folder`'s kind, a private
  /// one being `acceptedUid`'s) that accepts peers running as `acceptedUid` alone; lastReceived
  /// starts absent.
  RelayReceiver(std::string destination, uid_t acceptedUid, WriteLog log,
                Clock clock = currentInstant, CopyFolder folder = CopyFolder::shared);

  /// The full path of this user's relayed copy.
  const std::string& destination() const { return copy_.path(); }
  /// When the last decodable lease arrived; absent at start and after revoke.
  std::optional<Instant> lastReceived() const { return lastReceived_; }
  /// The relayed copy, which the agent's passes write too.
  RelayedCopy& copy() { return copy_; }

  /// Whether a peer whose effective user id was `peerUid` may send: only the accepted uid may.
  bool acceptsPeer(uid_t peerUid) const { return peerUid == acceptedUid_; }
  /// Delivers one frame of the relay's protocol; false when it is none.
  bool receive(const Frame& frame);
  /// The connections of `listeners`, with this receiver judging the peers and taking the frames,
  /// within kRelayConnectionLimits, for the agent's loop to serve. The receiver must outlive them.
  ConnectionSet connections(std::vector<Listener> listeners);

  /// A lease: notes the time and writes the copy (a failed write is silent). Anything else that
  /// does not decode as a lease is logged and changes nothing.
  void relay(std::string_view lease) override;
  /// Forgets the last lease and removes the copy; failures are silent.
  void revoke() override;

 private:
  RelayedCopy copy_;
  uid_t acceptedUid_;
  WriteLog log_;
  Clock clock_;
  std::optional<Instant> lastReceived_;
};

}  // namespace tarnwick
