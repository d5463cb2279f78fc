/*
 * Checks how a session, built from a policy, an ending and a start instant, reports its remaining
 * time and expiry, how it compares and hashes, and how it travels through JSON. The cases share
 * one start instant and pass the moment of asking as an argument, so no result depends on the wall
 * clock. Encoding is checked both by reading the document back and against a literal one, while
 * malformed documents are checked by the error kind and coding path they raise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "core/awake/Session.hpp"
#include "support/DecodingErrors.hpp"

namespace tarnwick {
namespace {

using Kind = DecodingError::Kind;
using testing::decodingErrorOf;

const Instant S = instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z
// In order, the flags are preventDiskIdle, stayAwakeWithDisplayOff and holdScreensaver. The middle
// one differs from its neighbours, so swapping it with either in the JSON would show up in the
// literal comparison below.
const AwakePolicy kPolicy{AwakeMode::systemOnly, true, false, true};

TEST(Session, RemainingAndExpiryAroundTheDeadline) {
  struct Case {
    SessionEnding ending;
    Seconds at;  // seconds after S
    std::optional<Seconds> remaining;
    bool expired;
  };
  // Lies before the start, so the until rows cover a deadline that has already passed when the
  // session begins.
  const Instant before = S + -100;
  const Case cases[] = {
      {SessionEnding::after(3600), 0, 3600, false},
      {SessionEnding::after(3600), 3599.5, 0.5, false},
      {SessionEnding::after(3600), 3600, 0, true},
      {SessionEnding::after(3600), 7200, 0, true},
      {SessionEnding::after(0), 0, 0, true},
      {SessionEnding::after(-60), 0, 0, true},
      {SessionEnding::after(std::nan("")), 0, 0, true},
      {SessionEnding::until(before), -100, 0, true},  // from the until instant on
      {SessionEnding::until(before), -100.5, 0.5, false},
      {SessionEnding::until(before), 0, 0, true},  // the start itself
      {SessionEnding::indefinite(), 0, std::nullopt, false},
      {SessionEnding::indefinite(), 1e12, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Session session{kPolicy, c.ending, S};
    // An after ending counts from the start: 3600 asked at 3599.5 leaves 0.5, and asked at 7200
    // the difference of -3600 is reported as 0. An indefinite ending has no number at all.
    const auto remaining = session.remaining(S + c.at);
    EXPECT_EQ(remaining, c.remaining) << c.ending.toJson() << " at " << c.at;
    if (remaining) {
      // Negative zero compares equal to zero, so the equality check above cannot notice it; only
      // the sign bit can.
      EXPECT_FALSE(std::signbit(*remaining)) << "negative zero";
    }
    // The deadline itself already counts as expired, and a NaN duration behaves like one that has
    // run out.
    EXPECT_EQ(session.hasExpired(S + c.at), c.expired) << c.ending.toJson() << " at " << c.at;
  }
}

TEST(Session, UntilIgnoresTheStart) {
  const Session early{kPolicy, SessionEnding::until(S + 600), S};
  const Session late{kPolicy, SessionEnding::until(S + 600), S + 300};
  // Both give 500 seconds, S + 600 less S + 100, even though the second session is asked before
  // its own start.
  EXPECT_EQ(early.remaining(S + 100), late.remaining(S + 100));
  EXPECT_EQ(early.ending.deadline(early.startedAt), late.ending.deadline(late.startedAt));
  // Equality still includes the start, so sessions that end together are different values.
  EXPECT_NE(early, late);
  EXPECT_EQ(early, (Session{kPolicy, SessionEnding::until(S + 600), S}));
  const std::unordered_set<Session> set{early, late, early};
  EXPECT_EQ(set.size(), 2u);
}

TEST(SessionJson, RoundTripsUnderEveryDateCoding) {
  for (DateCoding dates : {DateCoding::secondsSince2001, DateCoding::secondsSince1970,
                           DateCoding::millisecondsSince1970, DateCoding::iso8601}) {
    for (const SessionEnding& ending :
         {SessionEnding::indefinite(), SessionEnding::after(5400), SessionEnding::until(S + 60)}) {
      // Whole seconds throughout keep the round trip independent of how a date coding treats
      // fractions.
      const Session session{kPolicy, ending, S + 1};
      const Json json = session.toJson(dates);
      EXPECT_EQ(Session::fromJson(JsonValue(json), dates), session) << json;
    }
  }
  // A round trip alone would still pass if writer and reader changed in step, so the literal pins
  // the key names and the "_0" wrapper.
  const Json written = Session{kPolicy, SessionEnding::after(60), S}.toJson(DateCoding::iso8601);
  EXPECT_EQ(written, Json::parse(R"({"policy":{"mode":"systemOnly","preventDiskIdle":true,
      "stayAwakeWithDisplayOff":false,"holdScreensaver":true},"ending":{"after":{"_0":60}},
      "startedAt":"2026-12-16T12:00:00Z"})"));
}

TEST(SessionJson, RejectsMissingKeysAndBadMembers) {
  const char* const policy =
      R"("policy":{"mode":"off","preventDiskIdle":false,"stayAwakeWithDisplayOff":false,"holdScreensaver":false})";
  struct Case {
    std::string document;
    Kind kind;
    CodingPath path;
  };
  // A missing key is reported at the object that lacks it, here the root with its empty path,
  // whereas a bad member is named in the path.
  const Case cases[] = {
      {std::string("{") + policy + R"(,"ending":{"indefinite":{}}})", Kind::keyNotFound, {}},
      {std::string("{") + policy + R"(,"startedAt":0})", Kind::keyNotFound, {}},
      {R"({"ending":{"indefinite":{}},"startedAt":0})", Kind::keyNotFound, {}},
      {std::string("{") + policy + R"(,"ending":{"indefinite":{}},"startedAt":"0"})",
       Kind::typeMismatch,
       {"startedAt"}},
      {std::string("{") + policy + R"(,"ending":{"indefinite":{},"until":{}},"startedAt":0})",
       Kind::typeMismatch,
       {"ending"}},
      {R"({"policy":{"mode":"on"},"ending":{"indefinite":{}},"startedAt":0})",
       Kind::dataCorrupted,
       {"policy", "mode"}},
  };
  for (const Case& c : cases) {
    const DecodingError error =
        decodingErrorOf(c.document, [](const JsonValue& v) { Session::fromJson(v); });
    EXPECT_EQ(error.kind(), c.kind) << c.document;
    EXPECT_EQ(error.codingPath(), c.path) << c.document;
  }
  // With no date coding given, 0 means the start of 2001, and the unknown key "extra" is ignored.
  const Session read = Session::fromJson(JsonValue(Json::parse(
      std::string("{") + policy + R"(,"ending":{"indefinite":{}},"startedAt":0,"extra":[]})")));
  EXPECT_EQ(read, (Session{AwakePolicy::off(), SessionEnding::indefinite(),
                           instantFromUnix(kSecondsFrom1970To2001)}));
}

}  // namespace
}  // namespace tarnwick
