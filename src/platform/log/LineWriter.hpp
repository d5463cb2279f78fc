// One line of a log written to standard error in a single write.
#pragma once

#include <string_view>

namespace tarnwick {

/// Writes `line` to standard error in one write(2), so lines of concurrent writers stay whole.
/// Only an interrupted call is retried; any other failure is dropped and never stops the caller.
void writeLogLine(std::string_view line);

}  // namespace tarnwick
