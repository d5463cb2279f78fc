/*
 * Checks the reader and writer of internet dates against fixed moments counted in seconds from
 * 1970 UTC. One table drives the reader, each row pairing a text with the seconds it must yield or
 * with nothing. Two further tests cover the writer, first its rounding and limits, then its output
 * passed back through the reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/base/InternetDate.hpp"

namespace tarnwick {
namespace {

struct DateCase {
  const char* text;
  std::optional<double> unix;  // nothing: the text must be refused
};

class InternetDateReading : public testing::TestWithParam<DateCase> {};

TEST_P(InternetDateReading, ReadsOrRefuses) {
  const DateCase& c = GetParam();
  const auto date = parseInternetDate(c.text);
  // An ASSERT leaves the test on a mismatch, so past this line a row with seconds means date holds
  // a value and can be dereferenced.
  ASSERT_EQ(date.has_value(), c.unix.has_value()) << c.text;
  if (c.unix) {
    EXPECT_DOUBLE_EQ(unixSeconds(*date), *c.unix) << c.text;
  }
}

// The second to fourth rows are one moment: 14:30 less 02:30 and 07:00 plus 05:00 both give 12:00
// UTC.
INSTANTIATE_TEST_SUITE_P(
    Table, InternetDateReading,
    testing::Values(DateCase{"1970-01-01T00:00:00Z", 0.0},
                    DateCase{"2026-12-16T12:00:00Z", 1797422400.0},
                    DateCase{"2026-12-16T14:30:00+02:30", 1797422400.0},
                    DateCase{"2026-12-16T07:00:00-05:00", 1797422400.0},
                    DateCase{"2026-12-16T12:00:00.25Z", 1797422400.25},
                    DateCase{"2024-02-29T00:00:00Z", 1709164800.0},
                    DateCase{"1969-12-31T23:59:59Z", -1.0},
                    DateCase{"2026-12-16T12:00:00", std::nullopt},   // no zone designator
                    DateCase{"2026-12-16 12:00:00Z", std::nullopt},  // no "T"
                    DateCase{"2026-02-30T00:00:00Z", std::nullopt},  // impossible day
                    DateCase{"2023-02-29T00:00:00Z", std::nullopt},  // not a leap year
                    DateCase{"2026-13-01T00:00:00Z", std::nullopt},
                    DateCase{"2026-12-16T24:00:00Z", std::nullopt},
                    DateCase{"2026-12-16T12:60:00Z", std::nullopt},
                    DateCase{"2026-12-16T12:00:60Z", std::nullopt},
                    DateCase{"2026-12-16T12:00:00+24:00", std::nullopt},
                    DateCase{"2026-12-16T12:00:00+0200", std::nullopt},
                    DateCase{"2026-12-16T12:00:00.Z", std::nullopt},
                    DateCase{"2026-12-16T12:00:00Zjunk", std::nullopt},
                    DateCase{"+2026-12-16T12:00:00Z", std::nullopt}, DateCase{"", std::nullopt}));

// Fractions round down, not towards zero: -0.5 becomes -1, the last second of 1969. NaN and huge
// values still give well-formed text, at the ends of what a four-digit year can hold.
TEST(InternetDateWriting, WholeSecondsInUtc) {
  EXPECT_EQ(formatInternetDate(instantFromUnix(1797422400.75)), "2026-12-16T12:00:00Z");
  EXPECT_EQ(formatInternetDate(instantFromUnix(-0.5)), "1969-12-31T23:59:59Z");
  EXPECT_EQ(formatInternetDate(instantFromUnix(951782400)), "2000-02-29T00:00:00Z");
  EXPECT_EQ(formatInternetDate(instantFromUnix(NAN)), "0000-01-01T00:00:00Z");
  EXPECT_EQ(formatInternetDate(instantFromUnix(1e300)), "9999-12-31T23:59:59Z");
}

TEST(InternetDateWriting, RoundTripsThroughTheReader) {
  // Whole seconds of this size are exact in a double, so plain equality works. The third value is
  // 36500 days before 1970, in January 1870, and the last is the final second of year 9999.
  for (double t : {0.0, 1797422400.0, -86400.0 * 365 * 100, 253402300799.0}) {
    const auto back = parseInternetDate(formatInternetDate(instantFromUnix(t)));
    ASSERT_TRUE(back);
    EXPECT_EQ(unixSeconds(*back), t);
  }
}

}  // namespace
}  // namespace tarnwick
