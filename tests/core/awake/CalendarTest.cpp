/*
 * Checks Calendar against known local readings, against the ICU calendar it hands out, and from
 * several threads at once. The cases are tables of UTC texts: at() turns a text into an Instant,
 * calendarIn() gives the zone's Calendar, and the result is compared with a local reading or with
 * another UTC text. The tables for setting a time and for adding days include the days when New
 * York's clocks change, because there a local time can be missing or occur twice and a day does
 * not last 24 hours.
 */
#include <gtest/gtest.h>
#include <unicode/calendar.h>

#include <cmath>
#include <limits>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/awake/Calendar.hpp"
#include "core/base/InternetDate.hpp"

namespace tarnwick {
namespace {

// Throws for a zone name that gregorian() refuses, so a mistyped case ends its test instead of
// dereferencing an empty result.
Calendar calendarIn(const char* zone) {
  const auto calendar = Calendar::gregorian(zone);
  if (!calendar) throw std::invalid_argument(zone);
  return *calendar;
}

Instant at(const char* internetDate) {
  return parseInternetDate(internetDate).value();
}

TEST(Calendar, ReadsLocalHourMinuteAndWeekday) {
  struct Case {
    const char* zone;
    const char* instant;
    Calendar::Components expected;
  };
  // Weekdays run from 1 for Sunday to 7 for Saturday and belong to the local day: 03:59Z on
  // Thursday the 17th is 22:59 on the 16th in New York, so 4 is expected. Seconds are dropped, not
  // rounded: 23:59:59 reads as 23:59.
  const Case cases[] = {
      {"UTC", "2026-12-16T12:00:00Z", {12, 0, 4}},                // a Wednesday
      {"America/New_York", "2026-12-16T12:00:00Z", {7, 0, 4}},    // standard time, -5:00
      {"America/New_York", "2026-07-01T12:00:00Z", {8, 0, 4}},    // daylight time, -4:00
      {"America/New_York", "2026-12-17T03:59:00Z", {22, 59, 4}},  // still Wednesday there
      {"Asia/Kolkata", "2026-12-16T12:00:00Z", {17, 30, 4}},
      {"Pacific/Kiritimati", "2026-12-16T12:00:00Z", {2, 0, 5}},  // +14:00: already Thursday
      {"UTC", "1969-12-31T23:59:59.5Z", {23, 59, 4}},             // before 1970 rounds down
      {"UTC", "2026-12-19T23:59:59Z", {23, 59, 7}},               // Saturday
      {"UTC", "2026-12-20T00:00:00Z", {0, 0, 1}},                 // Sunday
      {"Europe/Paris", "1500-03-01T12:00:00Z", {12, 9, 5}},       // local mean time, Julian era
  };
  for (const Case& c : cases)
    EXPECT_EQ(calendarIn(c.zone).components(at(c.instant)), c.expected)
        << c.zone << ' ' << c.instant;
}

TEST(Calendar, AgreesWithTheIcuCalendarItIsBuiltOn) {
  for (const char* zone : {"America/New_York", "Europe/London", "Australia/Lord_Howe",
                           "Asia/Kathmandu", "America/St_Johns", "UTC"}) {
    const Calendar calendar = calendarIn(zone);
    const auto icu = calendar.makeIcuCalendar();
    // Steps of a prime number of seconds over two years cross every offset change of the zones.
    for (double t = 1767225600; t < 1830297600; t += 7919.25) {
      UErrorCode status = U_ZERO_ERROR;
      // ICU counts in milliseconds, hence the factor. The quarter second in the step brings
      // fractions of a second into the comparison too.
      icu->setTime(t * 1000, status);
      // An ICU call does nothing once status holds a failure, so the one check after these reads
      // covers setTime() as well.
      const Calendar::Components expected{icu->get(UCAL_HOUR_OF_DAY, status),
                                          icu->get(UCAL_MINUTE, status),
                                          icu->get(UCAL_DAY_OF_WEEK, status)};
      ASSERT_TRUE(U_SUCCESS(status));
      ASSERT_EQ(calendar.components(instantFromUnix(t)), expected) << zone << ' ' << t;
    }
  }
}

TEST(Calendar, InstantsItCannotPlaceHaveNoComponents) {
  // 1e300 is finite but far outside any calendar's range; it must give the same empty Components
  // as NaN and the infinities, not a wrapped or clamped time.
  const Calendar utc = calendarIn("UTC");
  for (double t : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 1e300, -1e300})
    EXPECT_EQ(utc.components(instantFromUnix(t)), Calendar::Components{}) << t;
}

TEST(Calendar, ZonesByNameEqualityAndHash) {
  EXPECT_FALSE(Calendar::gregorian("Mars/Olympus_Mons"));
  EXPECT_FALSE(Calendar::gregorian(""));
  const Calendar paris = calendarIn("Europe/Paris");
  EXPECT_EQ(paris.timeZoneId(), "Europe/Paris");
  // A copy, which is what is tried here.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const Calendar copy = paris;
  EXPECT_EQ(copy, paris);
  EXPECT_EQ(calendarIn("Europe/Paris"), paris);
  EXPECT_NE(calendarIn("UTC"), paris);
  EXPECT_EQ(std::hash<Calendar>{}(calendarIn("Europe/Paris")), std::hash<Calendar>{}(paris));
  // paris and copy are equal and must fall together, which leaves two entries; this needs the hash
  // to agree with equality.
  EXPECT_EQ((std::unordered_set<Calendar>{paris, copy, calendarIn("UTC")}.size()), 2u);
}

TEST(Calendar, CurrentPlacesTheCurrentInstant) {
  const Calendar calendar = Calendar::current();
  // The zone and the time are the machine's own, so the test can only ask that there is a reading,
  // not which one.
  const auto parts = calendar.components(currentInstant());
  EXPECT_TRUE(parts.hour && parts.minute && parts.weekday);
  EXPECT_FALSE(calendar.timeZoneId().empty());
}

TEST(Calendar, DateBySettingResolvesSkippedAndRepeatedWallTimes) {
  const Calendar newYork = calendarIn("America/New_York");
  struct Case {
    const char* dayOf;
    int hour, minute, second;
    const char* expected;  // nullptr: none
  };
  // The instant only selects the local day; the time of day replaces its own. A skipped time moves
  // to the first instant after the gap, so 2:30 on March 8 gives 3:00 EDT (07:00Z), not 3:30. A
  // repeated time takes its first occurrence. Fields out of range give no date and do not roll
  // over: 24:00 is not the next midnight.
  const Case cases[] = {
      {"2026-12-16T12:00:00Z", 17, 30, 0, "2026-12-16T22:30:00Z"},
      {"2026-12-17T03:59:00Z", 7, 5, 0, "2026-12-16T12:05:00Z"},  // 22:59 on the 16th there
      {"2026-12-16T12:00:00Z", 0, 0, 0, "2026-12-16T05:00:00Z"},
      {"2026-03-08T12:00:00Z", 2, 30, 0, "2026-03-08T07:00:00Z"},  // 2:00 jumps to 3:00 EDT
      {"2026-03-08T12:00:00Z", 3, 30, 0, "2026-03-08T07:30:00Z"},
      {"2026-11-01T12:00:00Z", 1, 30, 0, "2026-11-01T05:30:00Z"},  // 1:30 EDT, not EST
      {"2026-11-01T12:00:00Z", 2, 30, 0, "2026-11-01T07:30:00Z"},
      {"2026-12-16T12:00:00Z", 24, 0, 0, nullptr},
      {"2026-12-16T12:00:00Z", 12, 60, 0, nullptr},
      {"2026-12-16T12:00:00Z", -1, 30, 0, nullptr},
      {"2026-12-16T12:00:00Z", 12, 0, 60, nullptr},
  };
  for (const Case& c : cases) {
    const auto result = newYork.dateBySetting(c.hour, c.minute, c.second, at(c.dayOf));
    if (c.expected == nullptr)
      EXPECT_FALSE(result) << c.hour << ':' << c.minute;
    else
      EXPECT_EQ(result, at(c.expected)) << c.dayOf << ' ' << c.hour << ':' << c.minute;
  }
  EXPECT_FALSE(newYork.dateBySetting(12, 0, 0, instantFromUnix(std::nan(""))));
}

TEST(Calendar, AddingDaysKeepsTheWallClockTime) {
  const Calendar newYork = calendarIn("America/New_York");
  struct Case {
    const char* from;
    std::int64_t days;
    const char* expected;
  };
  // Days are calendar days, not multiples of 86400 seconds. Noon in New York is 17:00Z on March 7
  // and 16:00Z on March 8, so one day adds only 23 hours. The fraction of a second survives the
  // step.
  const Case cases[] = {
      {"2026-03-07T17:00:00Z", 1, "2026-03-08T16:00:00Z"},  // 12:00 to 12:00, 23 hours
      {"2026-03-08T16:00:00Z", -1, "2026-03-07T17:00:00Z"},
      {"2026-10-31T16:00:00Z", 1, "2026-11-01T17:00:00Z"},  // 25 hours
      {"2026-03-07T07:30:00Z", 1, "2026-03-08T07:00:00Z"},  // 2:30 is skipped: 3:00
      {"2026-12-16T12:00:00.5Z", 365, "2027-12-16T12:00:00.5Z"},
      {"2026-12-16T12:00:00Z", 0, "2026-12-16T12:00:00Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(newYork.addingDays(c.days, at(c.from)), at(c.expected)) << c.from << ' ' << c.days;
  // 2^40 days does not fit the 32-bit amount that ICU's calendar arithmetic takes. The largest
  // 32-bit value below does fit, but lies almost 5.9 million years ahead. Neither may come back as
  // a wrapped date.
  EXPECT_FALSE(newYork.addingDays(std::int64_t{1} << 40, at("2026-12-16T12:00:00Z")));
  EXPECT_FALSE(
      newYork.addingDays(std::numeric_limits<std::int32_t>::max(), at("2026-12-16T12:00:00Z")));
}

TEST(Calendar, SharedCopiesAreSafeOnManyThreads) {
  const Calendar shared = calendarIn("America/New_York");
  const Instant base = at("2026-03-08T06:00:00Z");
  std::vector<Calendar::Components> expected;
  // The expected readings are taken on this thread before the others start, and are only read
  // afterwards. The steps cross the change to daylight time at 07:00Z: i = 59 is 3599 seconds
  // after the base, i = 60 is 3660.
  for (int i = 0; i < 200; ++i) expected.push_back(shared.components(base + i * 61.0));
  const auto expectedDate = shared.dateBySetting(2, 30, 0, base);

  // Each thread counts in its own element, so the counters need no lock, and the comparison is
  // left to the main thread.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n) {
    // n is captured by value because the loop goes on changing it. The rest is captured by
    // reference and must outlive the threads, which the joins below ensure.
    threads.emplace_back([&, n] {
      // Each thread reads a copy of its own.
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
      const Calendar copy = shared;
      for (int round = 0; round < 50; ++round)
        for (int i = 0; i < 200; ++i) {
          if (copy.components(base + i * 61.0) != expected[i]) ++mismatches[n];
          if (i % 20 == 0 && copy.dateBySetting(2, 30, 0, base) != expectedDate) ++mismatches[n];
        }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tarnwick
