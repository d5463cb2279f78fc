// The relay agent's receiving end.
#include "relay/RelayReceiver.hpp"

#include "core/lid/LidLease.hpp"
#include "relay/RelayProtocol.hpp"

namespace tarnwick {

// Turns frames from accepted peers into changes of the relayed copy. The connection set calls back
// into receive(), and deliverFrame() picks relay() or revoke(). Both also set or clear the arrival
// time, by which RelayAgent::pass() chooses between the app's messages and its lease file.
static_assert(std::chrono::duration<double>(LidLease::maximumHeartbeatAge) <
                  kRelayConnectionLimits.idleLimit,
              "the app's connection may be silent as long as a live heartbeat may age");

RelayReceiver::RelayReceiver(std::string destination, uid_t acceptedUid, WriteLog log, Clock clock,
                             CopyFolder folder)
    : copy_(std::move(destination),
            folder == CopyFolder::privateToUser ? std::optional<uid_t>(acceptedUid) : std::nullopt),
      acceptedUid_(acceptedUid),
      log_(std::move(log)),
      clock_(std::move(clock)) {}

bool RelayReceiver::receive(const Frame& frame) {
  return deliverFrame(frame, *this);
}

ConnectionSet RelayReceiver::connections(std::vector<Listener> listeners) {
  // Nothing is ever answered: an empty answer sends nothing.
  return ConnectionSet(
      std::move(listeners), [this](uid_t peerUid) { return acceptsPeer(peerUid); },
      [this](const Frame& frame) {
        // An empty string marks the frame as taken, nullopt as no message of the protocol.
        return receive(frame) ? std::optional<std::string>(std::in_place) : std::nullopt;
      },
      kRelayConnectionLimits);
}

void RelayReceiver::relay(std::string_view lease) {
  try {
    // Decoded only as a check: the bytes are written as they came.
    LidLease::decode(lease);
  } catch (const DecodingError&) {
    log_("ignored a message that is not a lease");
    return;
  }
  // Noted even if the write fails, so passes leave the lease file unread until the silence limit.
  lastReceived_ = clock_();
  (void)copy_.write(lease);  // a failed write is silent: the message is one-way
}

void RelayReceiver::revoke() {
  // With no arrival time, the next pass searches for the lease file and may write the copy anew.
  lastReceived_.reset();
  copy_.remove();
}

}  // namespace tarnwick
