// Strict RFC 3339 reading and whole-second UTC writing for lease dates.
#include "core/base/InternetDate.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace tarnwick {
namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so a leap day falls at the very end
  // of the shifted year and no later month has to allow for it. 1970-01-01 is therefore worked out
  // as a date in year 1969.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399: January of year 0 becomes
  // y = -1, giving era -1 and yoe 399. Plain division would give era 0 and a negative yoe.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1. The -3 wraps in unsigned arithmetic back to m - 3, so
  // March gives 0 and April 1 gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. For 2000-03-01 era
  // is 5 and doe is 0, giving 730485 - 719468 = 11017.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of daysFromCivil: it undoes the epoch shift, splits off the era, then recovers the year,
// month and day within the March-based year.
constexpr Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The leap day that ends the fourth year has doe
  // 1460, and (1460 - 1) / 365 keeps it in year 3, where 1460 / 365 would already say 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that daysFromCivil took from them.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr bool isLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12 because it indexes the table, so a caller has to check the month first.
constexpr unsigned daysInMonth(std::int64_t y, unsigned m) {
  constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` ASCII digits at `pos`, advancing it; -1 when they are not all digits.
int digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // `pos` never passes the end of the text, as it advances only over characters already read, so
  // this subtraction cannot wrap.
  if (text.size() - pos < count) return -1;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  // Moves only after every digit has been accepted; a failed read leaves `pos` where it was.
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// Walks one cursor through the text from left to right, each field checked before the next is
// read, and does the date arithmetic only once the whole text has been accepted.
std::optional<Instant> parseInternetDate(std::string_view text) {
  std::size_t pos = 0;
  const int year = digits(text, pos, 4);
  if (year < 0 || !expect(text, pos, '-')) return std::nullopt;
  const int month = digits(text, pos, 2);
  if (month < 1 || month > 12 || !expect(text, pos, '-')) return std::nullopt;
  const int day = digits(text, pos, 2);
  // The month is known to be 1 to 12 here, as daysInMonth needs. In 2023-02-29 the day exceeds 28
  // and is refused; in 2024-02-29 it passes.
  if (day < 1 || day > static_cast<int>(daysInMonth(year, static_cast<unsigned>(month))) ||
      !expect(text, pos, 'T'))
    return std::nullopt;
  const int hour = digits(text, pos, 2);
  if (hour < 0 || hour > 23 || !expect(text, pos, ':')) return std::nullopt;
  const int minute = digits(text, pos, 2);
  if (minute < 0 || minute > 59 || !expect(text, pos, ':')) return std::nullopt;
  const int second = digits(text, pos, 2);
  if (second < 0 || second > 59) return std::nullopt;

  double fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    double scale = 0.1;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A point must be followed by at least one digit, so "00.Z" is refused.
    if (pos == start) return std::nullopt;
  }

  int offsetSeconds = 0;
  if (pos >= text.size()) return std::nullopt;  // no zone designator
  if (text[pos] == 'Z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const int offsetHours = digits(text, pos, 2);
    if (offsetHours < 0 || offsetHours > 23 || !expect(text, pos, ':')) return std::nullopt;
    const int offsetMinutes = digits(text, pos, 2);
    if (offsetMinutes < 0 || offsetMinutes > 59) return std::nullopt;
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
  } else {
    return std::nullopt;
  }
  // Text left over after the zone, even a space, makes the date invalid.
  if (pos != text.size()) return std::nullopt;

  const std::int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted because local time runs ahead of UTC when it is positive:
  // 12:00:00+02:00 has offset 7200 and becomes 10:00:00Z.
  const std::int64_t whole =
      days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second - offsetSeconds;
  // The fraction always counts forwards, before 1970 as well: 1969-12-31T23:59:59.5Z is -1 + 0.5 =
  // -0.5.
  return instantFromUnix(static_cast<double>(whole) + fraction);
}

std::string formatInternetDate(Instant instant) {
  // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z bound what four year digits can hold.
  constexpr double earliest = -62167219200.0;
  constexpr double latest = 253402300799.0;
  double seconds = std::floor(unixSeconds(instant));
  if (!(seconds >= earliest)) seconds = earliest;  // also catches NaN
  if (seconds > latest) seconds = latest;
  // The clamping above has to come first, since converting a NaN or an out-of-range double to an
  // integer is undefined.
  const auto whole = static_cast<std::int64_t>(seconds);
  std::int64_t days = whole / 86400;
  std::int64_t rest = whole % 86400;
  // Division truncates towards zero, so an instant before 1970 can leave a negative remainder. For
  // -1 the result is day 0, rest -1, corrected to day -1, rest 86399, which is 23:59:59 on
  // 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const Civil date = civilFromDays(days);
  std::array<char, 21> buffer{};
  // Fills the field from its last digit backwards, which pads with zeros: year 987 is written as
  // 0987.
  auto put = [&buffer](std::size_t at, std::int64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0; value /= 10)
      buffer[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, date.year, 4);
  buffer[4] = '-';
  put(5, date.month, 2);
  buffer[7] = '-';
  put(8, date.day, 2);
  buffer[10] = 'T';
  put(11, rest / 3600, 2);
  buffer[13] = ':';
  put(14, rest / 60 % 60, 2);
  buffer[16] = ':';
  put(17, rest % 60, 2);
  buffer[19] = 'Z';
  return std::string(buffer.data(), 20);
}

}  // namespace tarnwick
