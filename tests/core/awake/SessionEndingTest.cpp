/*
 * Checks SessionEnding, which says when a session stops: not at all, a number of seconds after its
 * start, or at a fixed instant. The first tests cover the deadline worked out from a start, and
 * equality with its hash. The JSON tests write and read the form with one key naming the case and
 * its payload under "_0", where the date coding affects the until case alone. The failure tests
 * compare the kind of DecodingError and, for malformed documents, the path to the faulty value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "core/awake/Session.hpp"
#include "support/DecodingErrors.hpp"

namespace tarnwick {
namespace {

using Kind = DecodingError::Kind;
using testing::decodingErrorOf;

const Instant S = instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z

TEST(SessionEnding, DeadlineFromAStart) {
  // after() counts from the start it is given, and a negative duration is not clamped, so its
  // deadline lies before the start. until() ignores the start: moving it by 1000 seconds changes
  // nothing.
  EXPECT_EQ(SessionEnding::after(60).deadline(S), S + 60);
  EXPECT_EQ(SessionEnding::after(-60).deadline(S), S + -60);
  EXPECT_EQ(SessionEnding::until(S + 5).deadline(S), S + 5);
  EXPECT_EQ(SessionEnding::until(S + 5).deadline(S + 1000), S + 5);
  EXPECT_EQ(SessionEnding::indefinite().deadline(S), std::nullopt);
}

TEST(SessionEnding, EqualByCaseAndPayload) {
  const SessionEnding endings[] = {SessionEnding::indefinite(), SessionEnding::after(60),
                                   SessionEnding::after(61), SessionEnding::until(S + 60),
                                   SessionEnding::until(instantFromUnix(60))};
  // Compares all 25 pairs; only an element and itself may be equal. after(60) and until() at Unix
  // time 60 carry the same number, so the case has to take part in the comparison.
  for (const SessionEnding& a : endings)
    for (const SessionEnding& b : endings) EXPECT_EQ(a == b, &a == &b);
  EXPECT_EQ(SessionEnding::after(60), SessionEnding::after(60.0));
  EXPECT_EQ(SessionEnding::after(0), SessionEnding::after(-0.0));
  // 0 and -0.0 compare equal but differ in their bits, so a hash over the raw bytes would keep
  // both and the size would be 3.
  const std::unordered_set<SessionEnding> set{SessionEnding::after(0), SessionEnding::after(-0.0),
                                              SessionEnding::indefinite(),
                                              SessionEnding::indefinite()};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(SessionEnding::after(90).duration(), 90);
  EXPECT_EQ(SessionEnding::after(90).instant(), std::nullopt);
  EXPECT_EQ(SessionEnding::until(S).instant(), S);
  EXPECT_EQ(SessionEnding::until(S).kind(), SessionEnding::Kind::until);
}

TEST(SessionEndingJson, FormsUnderEveryDateCoding) {
  struct Case {
    DateCoding dates;
    Json until;
  };
  // One instant in four codings. 2001 began at Unix time 978307200, so 1797422400.5 becomes
  // 819115200.5 there. The ISO text has whole seconds only, so the half second is lost and S is
  // read back.
  const Case cases[] = {
      {DateCoding::secondsSince2001, 819115200.5},
      {DateCoding::secondsSince1970, 1797422400.5},
      {DateCoding::millisecondsSince1970, 1797422400500.0},
      {DateCoding::iso8601, "2026-12-16T12:00:00Z"},
  };
  for (const Case& c : cases) {
    const auto written = SessionEnding::until(S + 0.5).toJson(c.dates);
    EXPECT_EQ(written, (Json{{"until", {{"_0", c.until}}}}));
    const auto read = SessionEnding::fromJson(JsonValue(written), c.dates);
    EXPECT_EQ(read, SessionEnding::until(c.dates == DateCoding::iso8601 ? S : S + 0.5));

    // These two cases hold no date, so they must survive the round trip whatever the coding is.
    for (const SessionEnding& ending :
         {SessionEnding::indefinite(), SessionEnding::after(-90.25)}) {
      const Json json = ending.toJson(c.dates);
      EXPECT_EQ(SessionEnding::fromJson(JsonValue(json), c.dates), ending) << json;
    }
  }
  EXPECT_EQ(SessionEnding::indefinite().toJson(), Json::parse(R"({"indefinite":{}})"));
  EXPECT_EQ(SessionEnding::after(60).toJson(), Json::parse(R"({"after":{"_0":60}})"));
  // Comparing the dumped text also fixes how the number is spelt, with its ".0", which a
  // comparison of values could miss.
  EXPECT_EQ(SessionEnding::until(S).toJson().dump(), R"({"until":{"_0":819115200.0}})");
}

TEST(SessionEndingJson, ReadsWhatTheRulesAllow) {
  struct Case {
    const char* document;
    SessionEnding expected;
  };
  // Unknown members are passed over, both beside the case's key and inside its payload. With no
  // coding given, dates count from 2001, so -1 is 978307200 - 1 = 978307199 in Unix time.
  const Case cases[] = {
      {R"({"after":{"_0":60},"note":true})", SessionEnding::after(60)},
      {R"({"indefinite":{"_0":1,"x":[]}})", SessionEnding::indefinite()},
      {R"({"after":{"_0":1.5e3,"_1":"x"}})", SessionEnding::after(1500)},
      {R"({"until":{"_0":-1}})", SessionEnding::until(instantFromUnix(978307199))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SessionEnding::fromJson(JsonValue(Json::parse(c.document))), c.expected)
        << c.document;
}

TEST(SessionEndingJson, RejectsWithTheErrorAndItsPath) {
  struct Case {
    const char* document;
    Kind kind;
    CodingPath path;
    const char* description;  // nullptr: the reader's own wording
  };
  const char* const oneKey = kInvalidNumberOfKeys.data();
  // Exactly one known key must be present, and the match is case-sensitive: "After" counts as
  // none. That error points at the ending itself, while a faulty payload is reported further down.
  // A missing "_0" is keyNotFound, a null one valueNotFound, and one of another type typeMismatch.
  // The payload of indefinite must still be an object, although its members are ignored.
  const Case cases[] = {
      {R"({"e":{"after":{"_0":60},"until":{"_0":0}}})", Kind::typeMismatch, {"e"}, oneKey},
      {R"({"e":{}})", Kind::typeMismatch, {"e"}, oneKey},
      {R"({"e":{"After":{"_0":60}}})", Kind::typeMismatch, {"e"}, oneKey},
      {R"({"e":{"indefinite":{},"after":{},"until":{}}})", Kind::typeMismatch, {"e"}, oneKey},
      {R"({"e":{"after":{}}})", Kind::keyNotFound, {"e", "after"}, nullptr},
      {R"({"e":{"until":{"_1":0}}})", Kind::keyNotFound, {"e", "until"}, nullptr},
      {R"({"e":{"indefinite":true}})", Kind::typeMismatch, {"e", "indefinite"}, nullptr},
      {R"({"e":{"after":60}})", Kind::typeMismatch, {"e", "after"}, nullptr},
      {R"({"e":{"after":{"_0":"60"}}})", Kind::typeMismatch, {"e", "after", "_0"}, nullptr},
      {R"({"e":{"after":{"_0":null}}})", Kind::valueNotFound, {"e", "after", "_0"}, nullptr},
      {R"({"e":[]})", Kind::typeMismatch, {"e"}, nullptr},
  };
  for (const Case& c : cases) {
    // The ending sits under "e" so that the path is not empty and the test sees whether the outer
    // key is kept in it.
    const DecodingError error = decodingErrorOf(
        c.document, [](const JsonValue& root) { SessionEnding::fromJson(root.member("e")); });
    EXPECT_EQ(error.kind(), c.kind) << c.document;
    EXPECT_EQ(error.codingPath(), c.path) << c.document;
    if (c.description != nullptr) {
      EXPECT_EQ(error.description(), c.description) << c.document;
    }
  }
}

TEST(SessionEndingJson, DatesFollowTheCodingOnReading) {
  const auto read = [](const char* document, DateCoding dates) {
    return decodingErrorOf(document,
                           [dates](const JsonValue& v) { SessionEnding::fromJson(v, dates); });
  };
  // A value of the wrong JSON type for the coding is typeMismatch; a text that is no valid date,
  // here without seconds or zone, is dataCorrupted.
  EXPECT_EQ(read(R"({"until":{"_0":"2026-12-16T12:00:00Z"}})", DateCoding::secondsSince1970).kind(),
            Kind::typeMismatch);
  EXPECT_EQ(read(R"({"until":{"_0":819115200}})", DateCoding::iso8601).kind(), Kind::typeMismatch);
  EXPECT_EQ(read(R"({"until":{"_0":"2026-12-16 12:00"}})", DateCoding::iso8601).kind(),
            Kind::dataCorrupted);
}

TEST(SessionEndingJson, NumbersJsonCannotHoldAreNotWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    SessionEnding ending;
    DateCoding dates;
  };
  for (const Case& c : {
           Case{SessionEnding::after(inf), DateCoding::secondsSince2001},
           Case{SessionEnding::after(std::nan("")), DateCoding::secondsSince2001},
           Case{SessionEnding::until(instantFromUnix(-inf)), DateCoding::secondsSince1970},
           // Four year digits cannot hold the year 10000.
           Case{SessionEnding::until(instantFromUnix(253402300800.0)), DateCoding::iso8601},
       }) {
    try {
      (void)c.ending.toJson(c.dates);
      // Reached only when toJson() returned, which means the value was written instead of refused.
      ADD_FAILURE() << "written: " << static_cast<int>(c.dates);
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), Kind::invalidValue) << error.description();
    }
  }
  // One second earlier is 9999-12-31T23:59:59Z, the last instant that four year digits can hold,
  // so the limit is tested from both sides.
  EXPECT_NO_THROW(
      SessionEnding::until(instantFromUnix(253402300799.0)).toJson(DateCoding::iso8601));
}

}  // namespace
}  // namespace tarnwick
