// The asking end of a service socket: connect, send one frame, wait for the frame that answers it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/Frame.hpp"

namespace tarnwick {

/// A blocking, close-on-exec Unix stream socket connected to `socketPath`. A missing socket fails
/// with ENOENT, one nobody listens on with ECONNREFUSED.
Result<UniqueFd> connectSocket(const std::string& socketPath);

/// Sends one frame on the connected `socket` and returns the first frame that comes back; fails as
/// request() does once connected.
Result<Frame> exchange(int socket, std::string_view selector, std::string_view payload,
                       std::chrono::milliseconds timeout);

/// Sends one frame on a new connection to `socketPath` and returns the first frame that comes
/// back. Fails as connectSocket does, with IpcError::messageTooLarge for a frame that cannot be
/// made, ETIMEDOUT when no whole answer came within `timeout`, and ECONNRESET when the service
/// closed the connection without one (it refused the message).
Result<Frame> request(const std::string& socketPath, std::string_view selector,
                      std::string_view payload, std::chrono::milliseconds timeout);

}  // namespace tarnwick
