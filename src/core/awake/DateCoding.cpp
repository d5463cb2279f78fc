// Instants in JSON under the caller's date setting.
#include "core/awake/DateCoding.hpp"

#include <cmath>
#include <string>

#include "core/base/InternetDate.hpp"

namespace tarnwick {
namespace {

constexpr double kEarliestInternetDate = -62167219200.0;  // 0000-01-01T00:00:00Z
// This is the last whole second of the range. encodeDate compares against one second more, so
// 253402300799.5 is still accepted and 253402300800 is refused.
constexpr double kLatestInternetDate = 253402300799.0;    // 9999-12-31T23:59:59Z

// Never returns, so encodeDate can end in a call to it without returning a value.
[[noreturn]] void refuse(std::string description) {
  throw DecodingError(DecodingError::Kind::invalidValue, {}, std::move(description));
}

}  // namespace

void requireFiniteForJson(double seconds) {
  if (!std::isfinite(seconds)) refuse("Unable to encode a number that is not finite in JSON.");
}

Json encodeDate(Instant instant, DateCoding coding) {
  const double seconds = unixSeconds(instant);
  // Runs before the range test under iso8601, which NaN would pass because both of its comparisons
  // are false for NaN.
  requireFiniteForJson(seconds);
  switch (coding) {
    case DateCoding::secondsSince2001:
      // Unix second 978307260 is written as 60; decodeDate adds the same constant back.
      return seconds - kSecondsFrom1970To2001;
    case DateCoding::secondsSince1970:
      return seconds;
    case DateCoding::millisecondsSince1970:
      return seconds * 1000;
    case DateCoding::iso8601:
      // Four year digits reach from 0000 to 9999; the text would otherwise name another instant.
      if (seconds < kEarliestInternetDate || seconds >= kLatestInternetDate + 1)
        refuse("Unable to write a date outside the years 0000 to 9999.");
      return formatInternetDate(instant);
  }
  // Reached only when `coding` holds a value outside the enumerators, such as one cast from an
  // integer.
  refuse("Unknown date coding.");
}

Instant decodeDate(const JsonValue& value, DateCoding coding) {
  switch (coding) {
    case DateCoding::secondsSince2001:
      return instantFromUnix(value.number() + kSecondsFrom1970To2001);
    case DateCoding::secondsSince1970:
      return instantFromUnix(value.number());
    case DateCoding::millisecondsSince1970:
      return instantFromUnix(value.number() / 1000);
    case DateCoding::iso8601:
      return value.internetDate();
  }
  value.fail(DecodingError::Kind::dataCorrupted, "Unknown date coding.");
}

}  // namespace tarnwick
