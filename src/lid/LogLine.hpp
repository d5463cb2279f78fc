// The helper program's log: one time-stamped line per message on standard error.
#pragma once

#include <string>
#include <string_view>

#include "core/lid/Time.hpp"

namespace tarnwick {

/// "[", `now` as YYYY-MM-DDThh:mm:ssZ in UTC, "] ", the message and a line feed.
std::string logLine(Instant now, std::string_view message);

/// Writes the line for `message` at the current time to standard error in one write. A failed
/// write is dropped; it never stops the caller.
void log(std::string_view message);

}  // namespace tarnwick
