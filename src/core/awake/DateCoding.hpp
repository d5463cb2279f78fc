// How instants are written inside the JSON forms whose date text the caller chooses.
#pragma once

#include "core/base/JsonCoding.hpp"
#include "core/base/Time.hpp"

namespace tarnwick {

/// The caller's date setting; the same setting must be used to write and to read a document.
enum class DateCoding {
  /// A number: seconds since 2001-01-01T00:00:00Z (the platform's default).
  secondsSince2001,
  /// A number: seconds since 1970-01-01T00:00:00Z.
  secondsSince1970,
  /// A number: milliseconds since 1970-01-01T00:00:00Z.
  millisecondsSince1970,
  /// A string: YYYY-MM-DDThh:mm:ssZ in UTC, the fraction of a second dropped; reading also takes
  /// a numeric offset and a fraction.
  iso8601,
};

/// Seconds from 1970-01-01T00:00:00Z to 2001-01-01T00:00:00Z.
inline constexpr double kSecondsFrom1970To2001 = 978307200;

/// `instant` as a JSON value. Throws DecodingError (invalidValue) for an instant that is not a
/// finite number, which JSON cannot hold, and under iso8601 for one outside the years 0000 to 9999.
Json encodeDate(Instant instant, DateCoding coding);

/// Reads an instant written with `coding`: a number where a number is due (type mismatch
/// otherwise), an RFC 3339 string for iso8601 (data corrupted when the text is not one).
Instant decodeDate(const JsonValue& value, DateCoding coding);

/// Throws DecodingError (invalidValue) unless `seconds` is finite: JSON has no infinities or NaN.
void requireFiniteForJson(double seconds);

}  // namespace tarnwick
