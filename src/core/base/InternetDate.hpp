// The lease's date text: the RFC 3339 internet date-time, read strictly and written in UTC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Time.hpp"

namespace tarnwick {

/// Reads YYYY-MM-DDThh:mm:ss[.fraction] followed by "Z" or a ±hh:mm offset. Anything else, a
/// missing zone designator or an impossible date or time (February 30, 24:00, :60) gives nothing.
std::optional<Instant> parseInternetDate(std::string_view text);

/// Writes `instant` as YYYY-MM-DDThh:mm:ssZ in UTC, the fraction of a second dropped (rounded
/// towards the past). Years outside 0000-9999 cannot be written in this form and are clamped.
std::string formatInternetDate(Instant instant);

}  // namespace tarnwick
