// Commands from URLs and argument lists, the next time of day, and the URL of each command.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "core/awake/URLCommand.hpp"
#include "core/base/InternetDate.hpp"

namespace tarnwick {

// Gives readable text for commands in failed expectations. GoogleTest finds it by
// argument-dependent lookup, which searches the namespace of the command's type, so it must stay
// outside the unnamed namespace below.
void PrintTo(const URLCommand& command, std::ostream* out) {
  // Indexed by the numeric value of the kind, so the order must follow the enumerators.
  static constexpr const char* kinds[] = {"activate", "deactivate", "toggle", "status"};
  *out << kinds[static_cast<int>(command.kind())];
  // At most one of duration and instant is present. An ending with neither is indefinite, and a
  // command without an ending prints its kind alone.
  if (const auto& ending = command.sessionEnding()) {
    if (const auto seconds = ending->duration())
      *out << " after " << *seconds;
    else if (const auto instant = ending->instant())
      *out << " until " << formatInternetDate(*instant);
    else
      *out << " indefinite";
  }
}

namespace {

// Throws on text that is not a date, so a mistyped literal cannot pass for an absent result.
Instant at(const char* internetDate) {
  return parseInternetDate(internetDate).value();
}

// A zone with clock changes in March and November, which the time-of-day cases rely on.
const Calendar newYork = Calendar::gregorian("America/New_York").value();
// Serves as the current moment when parsing: 17:30 is still ahead on the same day, while 8:00 has
// passed and moves to the next.
const Instant noon = at("2026-12-16T12:00:00-05:00");  // a Wednesday, standard time

URLCommand activateAfter(Seconds seconds) {
  return URLCommand::activate(SessionEnding::after(seconds));
}
URLCommand activateUntil(const char* instant) {
  return URLCommand::activate(SessionEnding::until(at(instant)));
}
// Also what an activation turns into when its query gives no usable limit.
const URLCommand indefinitely = URLCommand::activate(SessionEnding::indefinite());

// Parsing gets a fixed moment and calendar, so the expected instants hold whenever and wherever
// the tests run.
TEST(URLCommandParse, URLs) {
  struct Case {
    const char* url;
    std::optional<URLCommand> expected;
  };
  // A valid until wins over hours and minutes; an invalid one is ignored, so 25:00 with minutes=10
  // gives 600 seconds. Otherwise hours and minutes are summed, 1 and -30 giving 1800, and a total
  // of zero or less means indefinite. A number that does not fit 64 bits counts as absent, leaving
  // 60 seconds from minutes=1. Clamped totals are expected as 9223372036854775808.0 because the
  // largest 64-bit integer rounds up to that when converted to double.
  const Case cases[] = {
      {"tarnwick://activate", indefinitely},
      {"TARNWICK://ACTIVATE", indefinitely},
      {"tarnwick://on?minutes=30", activateAfter(1800)},
      {"tarnwick://activate?hours=2&minutes=30", activateAfter(9000)},
      {"tarnwick://activate?Minutes=45", activateAfter(2700)},
      {"tarnwick://activate?minutes=30&minutes=10", activateAfter(600)},
      {"tarnwick://activate?minutes=%2B5", activateAfter(300)},
      {"tarnwick://activate?minutes=+5", activateAfter(300)},  // "+" stays a plus sign
      {"tarnwick://activate?minutes=0", indefinitely},
      {"TARNWICK:///activate?#Until=7:53", indefinitely},  // empty query before a fragment
      {"tarnwick://activate?&#x", indefinitely},
      {"tarnwick://activate?minutes=30#x", activateAfter(1800)},
      {"tarnwick://activate?minutes=-5", indefinitely},
      {"tarnwick://activate?minutes=abc", indefinitely},
      {"tarnwick://activate?minutes=1.5", indefinitely},
      {"tarnwick://activate?minutes=", indefinitely},
      {"tarnwick://activate?minutes", indefinitely},
      {"tarnwick://activate?hours=1&minutes=-30", activateAfter(1800)},
      {"tarnwick://activate?until=17:30&minutes=10", activateUntil("2026-12-16T17:30:00-05:00")},
      {"tarnwick://activate?UNTIL=8:00&minutes=10", activateUntil("2026-12-17T08:00:00-05:00")},
      {"tarnwick://activate?until=25:00&minutes=10", activateAfter(600)},
      {"tarnwick://activate?until=7=30", indefinitely},
      // Totals beyond 64 bits are clamped; values that cancel out keep their exact sum.
      {"tarnwick://activate?hours=9223372036854775807", activateAfter(9223372036854775808.0)},
      {"tarnwick://activate?hours=9223372036854775807&minutes=-9223372036854775808",
       activateAfter(9223372036854775808.0)},
      {"tarnwick://activate?hours=-9223372036854775808", indefinitely},
      {"tarnwick://activate?hours=2562047788015216&minutes=-60",
       activateAfter(9223372036854774000.0)},
      {"tarnwick://activate?hours=9223372036854775808&minutes=1", activateAfter(60)},
      {"tarnwick://deactivate?minutes=10", URLCommand::deactivate()},
      {"tarnwick://off", URLCommand::deactivate()},
      {"tarnwick://toggle?until=17:30", URLCommand::toggle()},
      {"tarnwick://status", URLCommand::status()},
      {"tarnwick:activate", indefinitely},
      {"tarnwick:///off", URLCommand::deactivate()},
      {"tarnwick://stop", std::nullopt},
      {"tarnwick://activat", std::nullopt},
      {"tarnwick://activate2", std::nullopt},
      {"tarnwick:", std::nullopt},
      {"tarnwick://?minutes=5", std::nullopt},
      {"tarnwic://activate", std::nullopt},
      {"https://activate", std::nullopt},
      {"activate?minutes=5", std::nullopt},
      {"//activate", std::nullopt},
      {"tarnwick://activate?minutes=%zz", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(URLCommand::parse(c.url, noon, newYork), c.expected) << c.url;
}

TEST(URLCommandParse, Arguments) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<URLCommand> expected;
  };
  // The first bare flag settles the command even when it is unknown, so --stop before --activate
  // gives nothing. Options may come before the flag, a word without dashes is not a flag, and
  // options on a command other than activate have no effect.
  const Case cases[] = {
      {{"--activate", "--minutes=30"}, activateAfter(1800)},
      {{"--minutes=30", "--on"}, activateAfter(1800)},
      {{"--Activate"}, indefinitely},
      {{"--activate", "--until=17:30", "--hours=1"}, activateUntil("2026-12-16T17:30:00-05:00")},
      {{"--activate", "--until=7=30"}, indefinitely},
      {{"--status", "--toggle"}, URLCommand::status()},
      {{"--off", "--minutes=5"}, URLCommand::deactivate()},
      {{"activate"}, std::nullopt},
      {{"--minutes=30"}, std::nullopt},
      {{"--stop", "--activate"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(URLCommand::parse(c.arguments, noon, newYork), c.expected) << c.arguments.front();
}

// Results must lie strictly after the given moment, so asking for 17:30 at exactly 17:30:00, or
// half a second later, gives the next day.
TEST(URLCommandTime, NextOccurrenceOfTheTimeOfDay) {
  struct Case {
    const char* text;
    const char* now;
    const char* expected;  // nullptr: none
  };
  // The text is split at colons and pieces that are not integers are dropped; exactly two must
  // remain, in range for an hour and a minute. So 17:xx:30 reads as 17:30, whereas 17:30:00 leaves
  // three and " 17:30" leaves one. When an hour repeats, only its first pass counts: 1:30 asked
  // for at 1:45 before the change skips the second 1:30 of that night and lands on the following
  // day.
  const Case cases[] = {
      {"17:30", "2026-12-16T17:29:59-05:00", "2026-12-16T17:30:00-05:00"},
      {"17:30", "2026-12-16T17:30:00-05:00", "2026-12-17T17:30:00-05:00"},
      {"17:30", "2026-12-16T17:30:00.5-05:00", "2026-12-17T17:30:00-05:00"},
      {"7:5", "2026-12-16T07:00:00-05:00", "2026-12-16T07:05:00-05:00"},
      {"0:00", "2026-12-16T07:00:00-05:00", "2026-12-17T00:00:00-05:00"},
      {"23:59", "2026-12-16T07:00:00-05:00", "2026-12-16T23:59:00-05:00"},
      {"17:xx:30", "2026-12-16T07:00:00-05:00", "2026-12-16T17:30:00-05:00"},
      {"::17::30", "2026-12-16T07:00:00-05:00", "2026-12-16T17:30:00-05:00"},
      {"+17:+30", "2026-12-16T07:00:00-05:00", "2026-12-16T17:30:00-05:00"},
      {"007:0005", "2026-12-16T07:00:00-05:00", "2026-12-16T07:05:00-05:00"},
      // Clocks skip from 2:00 to 3:00: the first time after the gap.
      {"2:30", "2026-03-08T00:00:00-05:00", "2026-03-08T03:00:00-04:00"},
      // Clocks go back from 2:00 to 1:00: the first of the two 1:30s.
      {"1:30", "2026-11-01T00:00:00-04:00", "2026-11-01T01:30:00-04:00"},
      {"1:30", "2026-11-01T01:45:00-04:00", "2026-11-02T01:30:00-05:00"},
      // A day later is the same wall-clock time, 23 hours after when the clocks skip an hour.
      {"11:00", "2026-03-07T12:00:00-05:00", "2026-03-08T11:00:00-04:00"},
      {"24:00", "2026-12-16T07:00:00-05:00", nullptr},
      {"12:60", "2026-12-16T07:00:00-05:00", nullptr},
      {"-1:30", "2026-12-16T07:00:00-05:00", nullptr},
      {"17:30:00", "2026-12-16T07:00:00-05:00", nullptr},
      {"1730", "2026-12-16T07:00:00-05:00", nullptr},
      {"17:", "2026-12-16T07:00:00-05:00", nullptr},
      {"17.30", "2026-12-16T07:00:00-05:00", nullptr},
      {" 17:30", "2026-12-16T07:00:00-05:00", nullptr},               // " 17" is not an integer
      {"\xD9\xA1\xD9\xA7:30", "2026-12-16T07:00:00-05:00", nullptr},  // Arabic-Indic "17"
      {"", "2026-12-16T07:00:00-05:00", nullptr},
  };
  for (const Case& c : cases) {
    // Keeps a null pointer away from the date parser and turns it into the empty result.
    const auto expected = c.expected ? std::optional(at(c.expected)) : std::nullopt;
    EXPECT_EQ(URLCommand::time(c.text, at(c.now), newYork), expected) << c.text << " at " << c.now;
  }
  // No next occurrence exists after a moment that is not a number.
  EXPECT_EQ(URLCommand::time("17:30", instantFromUnix(NAN), newYork), std::nullopt);
}

TEST(URLCommandTime, PublicParsingUsesTheClockAndTheUsersCalendar) {
  // Must be taken before parsing, or the strict comparison below could fail although the result is
  // right.
  const Instant before = currentInstant();
  const auto command = URLCommand::parse("tarnwick://activate?until=17:30");
  // Stops the test here, since the lines below dereference both optionals.
  ASSERT_TRUE(command && command->sessionEnding());
  const auto instant = command->sessionEnding()->instant();
  ASSERT_TRUE(instant);
  EXPECT_GT(*instant, before);
  // The same time of day can be 25 hours away when the clocks go back, and the extra hour leaves
  // room.
  EXPECT_LE(secondsBetween(*instant, before), 26 * 3600);
  // The day depends on when the test runs, so only the hour and minute are compared, in the
  // calendar the parser used.
  const auto local = Calendar::current().components(*instant);
  EXPECT_EQ(local.hour, 17);
  EXPECT_EQ(local.minute, 30);
}

TEST(URLCommandURL, TextOfEachCommand) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    URLCommand command;
    const char* url;
  };
  // Seconds become whole minutes by dropping the fraction towards zero: 90 gives 1, -90 gives -1,
  // and both 59 and -30 give 0. Values beyond 64 bits stop at the nearest limit, and NaN becomes
  // 0. An until ending keeps only a two-digit hour and minute; when its instant cannot be placed
  // in the calendar the query is left out, and the URL then asks for an indefinite activation.
  const Case cases[] = {
      {URLCommand::deactivate(), "tarnwick://deactivate"},
      {URLCommand::toggle(), "tarnwick://toggle"},
      {URLCommand::status(), "tarnwick://status"},
      {indefinitely, "tarnwick://activate"},
      {activateAfter(5400), "tarnwick://activate?minutes=90"},
      {activateAfter(90), "tarnwick://activate?minutes=1"},
      {activateAfter(59), "tarnwick://activate?minutes=0"},
      {activateAfter(-90), "tarnwick://activate?minutes=-1"},
      {activateAfter(-30), "tarnwick://activate?minutes=0"},
      {activateAfter(1e30), "tarnwick://activate?minutes=9223372036854775807"},
      {activateAfter(infinity), "tarnwick://activate?minutes=9223372036854775807"},
      {activateAfter(-infinity), "tarnwick://activate?minutes=-9223372036854775808"},
      {activateAfter(NAN), "tarnwick://activate?minutes=0"},
      {activateUntil("2026-12-16T17:30:45-05:00"), "tarnwick://activate?until=17:30"},
      {activateUntil("2026-12-16T09:05:00-05:00"), "tarnwick://activate?until=09:05"},
      {activateUntil("2026-12-16T00:00:00-05:00"), "tarnwick://activate?until=00:00"},
      {URLCommand::activate(SessionEnding::until(instantFromUnix(NAN))), "tarnwick://activate"},
      {URLCommand::activate(SessionEnding::until(instantFromUnix(1e300))), "tarnwick://activate"},
  };
  // Passing the zone and locale keeps the text independent of the settings of the machine running
  // the test.
  for (const Case& c : cases) EXPECT_EQ(c.command.url(newYork, "en_US"), c.url) << c.url;
}

TEST(URLCommandURL, TimeOfDayFollowsTheZoneAndKeepsAsciiDigits) {
  const URLCommand command = activateUntil("2026-12-16T17:30:45-05:00");
  const Calendar tokyo = Calendar::gregorian("Asia/Tokyo").value();
  // 17:30 in New York is 22:30 UTC, which is 07:30 the next day in Tokyo. The URL carries no date
  // or zone, so whoever reads it must use the same calendar to get the same moment.
  EXPECT_EQ(command.url(tokyo, "en_US"), "tarnwick://activate?until=07:30");
  // Locales whose own digits are not ASCII.
  for (const char* locale : {"ar_EG", "fa_IR", "mr_IN", "th_TH@numbers=thai", "de_DE", ""})
    EXPECT_EQ(command.url(newYork, locale), "tarnwick://activate?until=17:30") << locale;
}

// The URL holds less than the command does, so this table records what each one turns into after
// being written and read again.
TEST(URLCommandURL, ReadsBackAsTheCommandWithItsLosses) {
  struct Case {
    URLCommand written;
    URLCommand read;
  };
  // Thirty seconds are written as minutes=0 and 600 negative seconds as minutes=-10, and both read
  // back as indefinite; 90 seconds shrink to 60. An infinite duration is written as the largest
  // 64-bit minute count, whose total in seconds is clamped again on reading.
  const Case cases[] = {
      {URLCommand::deactivate(), URLCommand::deactivate()},
      {URLCommand::toggle(), URLCommand::toggle()},
      {URLCommand::status(), URLCommand::status()},
      {indefinitely, indefinitely},
      {activateAfter(1800), activateAfter(1800)},
      {activateAfter(30), indefinitely},
      {activateAfter(90), activateAfter(60)},
      {activateAfter(-600), indefinitely},
      {activateAfter(std::numeric_limits<double>::infinity()),
       activateAfter(9223372036854775808.0)},
      // Read back at noon, 17:30:45 becomes the next 17:30:00; after it, the one of the next day.
      {activateUntil("2026-12-16T17:30:45-05:00"), activateUntil("2026-12-16T17:30:00-05:00")},
      {activateUntil("2026-12-15T11:30:00-05:00"), activateUntil("2026-12-17T11:30:00-05:00")},
  };
  for (const Case& c : cases) {
    const std::string url = c.written.url(newYork, "en_US");
    // Reading uses the same calendar as writing; with another zone the time of day would name a
    // different instant.
    EXPECT_EQ(URLCommand::parse(url, noon, newYork), c.read) << url;
  }
  // With the user's own zone and locale.
  for (const URLCommand& command : {URLCommand::status(), activateAfter(1800)})
    EXPECT_EQ(URLCommand::parse(command.url()), command);
  // Written and read under the user's own settings, the day and hour cannot be predicted, so the
  // check is only that the 45 seconds are gone.
  const auto later = URLCommand::parse(activateUntil("2026-12-16T17:30:45-05:00").url());
  ASSERT_TRUE(later && later->sessionEnding() && later->sessionEnding()->instant());
  EXPECT_EQ(std::fmod(unixSeconds(*later->sessionEnding()->instant()), 60), 0);
}

TEST(URLCommand, ExamplesAreCommands) {
  // Listed in the order of the examples, since the two arrays are compared index by index. The
  // until entry assumes parsing at noon, when 17:30 is still to come that day.
  const std::optional<URLCommand> expected[] = {
      indefinitely,
      activateAfter(1800),
      activateAfter(9000),
      activateUntil("2026-12-16T17:30:00-05:00"),
      URLCommand::deactivate(),
      URLCommand::toggle(),
  };
  // Must end the test on a mismatch, because the loop indexes both arrays with a bound taken from
  // one of them.
  ASSERT_EQ(std::size(URLCommand::examples), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(URLCommand::parse(URLCommand::examples[i], noon, newYork), expected[i]) << i;
  EXPECT_EQ(URLCommand::scheme, "tarnwick");
}

TEST(URLCommand, EqualByCaseAndEnding) {
  // Covers each kind, and for activate each form of ending, with two durations a second apart to
  // show that the length counts too.
  const URLCommand commands[] = {indefinitely,
                                 activateAfter(60),
                                 activateAfter(61),
                                 URLCommand::activate(SessionEnding::until(noon)),
                                 URLCommand::deactivate(),
                                 URLCommand::toggle(),
                                 URLCommand::status()};
  // Both operand orders and self-comparison are covered, so a comparison that looked at the kind
  // alone would fail among the activations.
  for (std::size_t i = 0; i < std::size(commands); ++i)
    for (std::size_t j = 0; j < std::size(commands); ++j)
      EXPECT_EQ(commands[i] == commands[j], i == j) << i << ' ' << j;
}

}  // namespace
}  // namespace tarnwick
