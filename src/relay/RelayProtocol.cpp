// Delivering the relay's frames to a LeaseRelaying object.
#include "relay/RelayProtocol.hpp"

namespace tarnwick {

bool deliverFrame(const Frame& frame, LeaseRelaying& object) {
  if (frame.selector == kRelaySelector) {
    object.relay(frame.payload);
    return true;
  }
  if (frame.selector == kRevokeSelector && frame.payload.empty()) {
    object.revoke();
    return true;
  }
  return false;
}

}  // namespace tarnwick
