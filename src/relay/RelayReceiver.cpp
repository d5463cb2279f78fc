// The relay agent's receiving end.
#include "relay/RelayReceiver.hpp"

#include <unistd.h>

#include "core/lid/LidLease.hpp"

namespace tarnwick {

RelayReceiver::RelayReceiver(std::string destination, LogSink log, Clock clock)
    : copy_(std::move(destination)), log_(std::move(log)), clock_(std::move(clock)) {}

std::optional<Instant> RelayReceiver::lastReceived() const {
  const std::lock_guard guard(lock_);
  return lastReceived_;
}

bool RelayReceiver::shouldAcceptNewConnection(IncomingConnection& connection) {
  if (connection.effectiveUserIdentifier() != ::getuid()) return false;
  connection.setExportedObject(*this);
  return true;
}

void RelayReceiver::relay(std::string_view lease) {
  try {
    LidLease::decode(lease);
  } catch (const DecodingError&) {
    log_("ignored a message that is not a lease");
    return;
  }
  const Instant now = clock_();
  {
    const std::lock_guard guard(lock_);
    lastReceived_ = now;
  }
  copy_.write(lease);
}

void RelayReceiver::revoke() {
  {
    const std::lock_guard guard(lock_);
    lastReceived_.reset();
  }
  copy_.remove();
}

}  // namespace tarnwick
