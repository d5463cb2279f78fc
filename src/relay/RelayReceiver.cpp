// The relay agent's receiving end.
#include "relay/RelayReceiver.hpp"

#include "core/lid/LidLease.hpp"
#include "relay/RelayProtocol.hpp"

namespace tarnwick {

static_assert(std::chrono::duration<double>(LidLease::maximumHeartbeatAge) <
                  kRelayConnectionLimits.idleLimit,
              "the app's connection may be silent as long as a live heartbeat may age");

// Only a private folder hands the uid on to copy_; for a shared one the owner stays empty.
RelayReceiver::RelayReceiver(std::string destination, uid_t acceptedUid, WriteLog log, Clock clock,
                             CopyFolder folder)
    : copy_(std::move(destination),
            folder == CopyFolder::privateToUser ? std::optional<uid_t>(acceptedUid) : std::nullopt),
      acceptedUid_(acceptedUid),
      log_(std::move(log)),
      clock_(std::move(clock)) {}

std::optional<Instant> RelayReceiver::lastReceived() const {
  const std::lock_guard guard(lock_);
  return lastReceived_;
}

bool RelayReceiver::receive(const Frame& frame) {
  return deliverFrame(frame, *this);
}

Result<std::unique_ptr<MessageServer>> RelayReceiver::serve(std::vector<Listener> listeners) {
  return MessageServer::start(
      std::move(listeners), [this](uid_t peerUid) { return acceptsPeer(peerUid); },
      [this](const Frame& frame) { return receive(frame); }, kRelayConnectionLimits);
}

void RelayReceiver::relay(std::string_view lease) {
  try {
    // Decoding is only a check: the result is dropped and the bytes are written as they came.
    LidLease::decode(lease);
  } catch (const DecodingError&) {
    log_("ignored a message that is not a lease");
    return;
  }
  const Instant now = clock_();
  {
    const std::lock_guard guard(lock_);
    // Set before the write, so an agent pass starting meanwhile sees a fresh lease and leaves the
    // copy alone. It stands even when the write fails.
    lastReceived_ = now;
  }
  (void)copy_.write(lease);  // a failed write is silent: the message is one-way
}

void RelayReceiver::revoke() {
  {
    const std::lock_guard guard(lock_);
    // With no time noted, the agent's next pass turns to the app's lease file at once instead of
    // waiting out the silence limit, and writes the copy again if that file can be read.
    lastReceived_.reset();
  }
  copy_.remove();
}

}  // namespace tarnwick
