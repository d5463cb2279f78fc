// Reading a command's name and query from URLs and argument lists, and the integer texts.
#include <gtest/gtest.h>

#include <limits>

#include "core/awake/URLCommandInput.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ReadURL, SchemeNameAndQuery) {
  struct Case {
    const char* url;
    CommandInput expected;
  };
  const Case cases[] = {
      {"tarnwick://activate", {"tarnwick", "activate", {}}},
      {"TARNWICK://ACTIVATE", {"tarnwick", "activate", {}}},
      {"tarnwick://on?minutes=30", {"tarnwick", "on", {{"minutes", "30"}}}},
      {"tarnwick://activate?hours=2&minutes=30",
       {"tarnwick", "activate", {{"hours", "2"}, {"minutes", "30"}}}},
      // Names lower-cased, values kept; the later item wins.
      {"tarnwick://activate?Minutes=45&UNTIL=Ab",
       {"tarnwick", "activate", {{"minutes", "45"}, {"until", "Ab"}}}},
      {"tarnwick://activate?minutes=30&minutes=10", {"tarnwick", "activate", {{"minutes", "10"}}}},
      {"tarnwick://activate?MINUTES=30&minutes=10", {"tarnwick", "activate", {{"minutes", "10"}}}},
      // Items without "=" are skipped; an empty value is kept.
      {"tarnwick://activate?minutes", {"tarnwick", "activate", {}}},
      {"tarnwick://activate?minutes=&&hours", {"tarnwick", "activate", {{"minutes", ""}}}},
      {"tarnwick://activate?", {"tarnwick", "activate", {}}},
      // Percent-decoding; "+" is not a space; a value keeps every "=" after the first.
      {"tarnwick://activate?until=17%3A30&m%49nutes=%2B5",
       {"tarnwick", "activate", {{"until", "17:30"}, {"minutes", "+5"}}}},
      {"tarnwick://activate?minutes=1+2", {"tarnwick", "activate", {{"minutes", "1+2"}}}},
      {"tarnwick://activate?until=7=30", {"tarnwick", "activate", {{"until", "7=30"}}}},
      // Unicode names use the full lower-case mapping (İ → i + combining dot).
      {"tarnwick://activate?%C4%B0=1", {"tarnwick", "activate", {{"i\xCC\x87", "1"}}}},
      // Names that are canonically equivalent are one name ("café" composed and decomposed).
      {"tarnwick://x?caf%C3%A9=1&cafe%CC%81=2", {"tarnwick", "x", {{"caf\xC3\xA9", "2"}}}},
      // The host names the command; without one, the first non-empty path segment does.
      {"tarnwick://Toggle/status?x=1", {"tarnwick", "toggle", {{"x", "1"}}}},
      {"tarnwick://%41ctivate", {"tarnwick", "activate", {}}},
      {"tarnwick:activate", {"tarnwick", "activate", {}}},
      {"tarnwick:/Deactivate/more", {"tarnwick", "deactivate", {}}},
      {"tarnwick:///activate?minutes=5", {"tarnwick", "activate", {{"minutes", "5"}}}},
      {"tarnwick:////status", {"tarnwick", "status", {}}},
      {"tarnwick:", {"tarnwick", "", {}}},
      {"tarnwick:?minutes=5", {"tarnwick", "", {{"minutes", "5"}}}},
      {"https://activate", {"https", "activate", {}}},
  };
  for (const Case& c : cases) {
    const auto input = readURL(c.url);
    ASSERT_TRUE(input) << c.url;
    EXPECT_EQ(*input, c.expected) << c.url;
  }
}

TEST(ReadURL, TextThatIsNotAnAbsoluteURL) {
  for (const char* text :
       {"", "activate", "//activate", "/activate?minutes=5", "tarnwick://activate?minutes=%zz",
        "tarnwick://act ivate", "tarnwick://[::1", "1tarnwick://activate"})
    EXPECT_FALSE(readURL(text)) << text;
}

TEST(ReadArguments, FirstBareFlagNamesTheCommand) {
  struct Case {
    std::vector<std::string> arguments;
    CommandInput expected;
  };
  const Case cases[] = {
      {{"--activate", "--minutes=30"}, {"", "activate", {{"minutes", "30"}}}},
      {{"--minutes=30", "--Activate"}, {"", "activate", {{"minutes", "30"}}}},
      {{"--status", "--toggle"}, {"", "status", {}}},
      {{"activate", "-minutes=5", "minutes=5"}, {"", "", {}}},
      {{"--minutes=30"}, {"", "", {{"minutes", "30"}}}},
      {{"--activate", "--until=7=30"}, {"", "activate", {{"until", "7=30"}}}},
      {{"--activate", "--MINUTES=3", "--minutes=", "--=x"},
       {"", "activate", {{"minutes", ""}, {"", "x"}}}},
      // An empty body takes no name, so a later flag still can.
      {{"--", "--off"}, {"", "off", {}}},
      {{}, {"", "", {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(readArguments(c.arguments), c.expected);
}

TEST(IntegerText, OneOptionalSignThenAsciiDigitsWithinSixtyFourBits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"30", 30},
      {"+30", 30},
      {"-5", -5},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"+9223372036854775807", kMax},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1.5", std::nullopt},
      {"1,000", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
      {"\xD9\xA5", std::nullopt},  // ARABIC-INDIC DIGIT FIVE
  };
  for (const Case& c : cases) EXPECT_EQ(integerText(c.text), c.value) << '"' << c.text << '"';
}

TEST(TotalSeconds, ExactThenClampedToSixtyFourBits) {
  struct Case {
    std::int64_t hours, minutes, total;
  };
  const Case cases[] = {
      {2, 30, 9000},
      {1, -30, 1800},
      {0, -5, -300},
      {kMax, 0, kMax},
      {kMax, kMax, kMax},
      {kMin, 0, kMin},
      {kMin, kMin, kMin},
      {kMax, kMin, kMax},
      // hours × 3600 alone overflows 64 bits, but the sum is back in range and exact.
      {2562047788015216, -60, 9223372036854774000},
      {-2562047788015216, 60, -9223372036854774000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(totalSeconds(c.hours, c.minutes), c.total) << c.hours << " h " << c.minutes << " min";
}

}  // namespace
}  // namespace tarnwick
