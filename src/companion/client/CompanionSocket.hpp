// Where the current user's companion service listens, and how long a client waits for its answer.
#pragma once

#include <chrono>
#include <string>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// How long a client waits for the service's answer to one request before it counts as failed.
inline constexpr std::chrono::seconds kCompanionRequestTimeout{10};

/// The current user's service socket: "$XDG_RUNTIME_DIR/tarnwick-companion", or in the private
/// fallback directory when the variable is not set; why there is none otherwise.
Result<std::string> currentUserSocket();

}  // namespace tarnwick
