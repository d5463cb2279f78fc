// The relay's messages on the framed wire: the selectors of LeaseRelaying and their delivery.
#pragma once

#include <string_view>

#include "core/lid/LeaseRelay.hpp"
#include "platform/ipc/Frame.hpp"

namespace tarnwick {

/// "relay:" carries the lease bytes as its payload.
inline constexpr std::string_view kRelaySelector = "relay:";
/// "revoke" carries no payload.
inline constexpr std::string_view kRevokeSelector = "revoke";

/// Calls the LeaseRelaying method that `frame` names; false when it is no message of the
/// protocol: an unknown selector, or "revoke" with a payload.
bool deliverFrame(const Frame& frame, LeaseRelaying& object);

}  // namespace tarnwick
