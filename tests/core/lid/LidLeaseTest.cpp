/*
 * Checks the lease that keeps a machine awake with its lid closed, from granting it to deciding on
 * it. A LidLease is created with a capped duration, written as JSON and read back; its decode() is
 * held against the slower path through parseJson() and fromJson(), on sound and faulty documents
 * alike. LidPolicy::decide() then weighs a lease against a PowerSnapshot and returns a
 * LidDecision, either keepAwake or allowSleep with a LidRevertReason. Times are offsets from the
 * fixed instant T, so no result depends on the real clock.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/lid/LidLease.hpp"

namespace tarnwick {
namespace {

const Instant T = instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z

TEST(LidLeaseStarting, CapsTheDurationAtEightHours) {
  struct Case {
    Seconds lasting;
    Seconds granted;
  };
  // Only the upper end is limited: 36000 seconds become 28800, while 0 and -60 pass unchanged.
  // secondsBetween() gives its first argument minus its second, so a negative result means the
  // lease expired before it began.
  for (const Case& c :
       {Case{36000, 28800}, Case{600, 600}, Case{28800, 28800}, Case{0, 0}, Case{-60, -60}}) {
    const LidLease lease = LidLease::starting(T, c.lasting, 20, true);
    EXPECT_EQ(secondsBetween(lease.expiresAt, T), c.granted) << c.lasting;
    EXPECT_EQ(lease.heartbeatAt, T);
    EXPECT_EQ(lease.minimumBatteryPercent, 20);
    EXPECT_TRUE(lease.requiresPowerAdapter);
  }
  // A negative duration is not an error here; it makes a lease that has already expired when it is
  // granted.
  const LidLease negative = LidLease::starting(T, -1, 0, false);
  EXPECT_LT(negative.expiresAt, negative.heartbeatAt);
}

TEST(LidLease, EqualityAndHashCoverEveryField) {
  const LidLease a{T + 60, T, 20, false};
  LidLease b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<LidLease>{}(a), std::hash<LidLease>{}(b));
  b.requiresPowerAdapter = true;
  EXPECT_NE(a, b);
  // Each of these leases differs from a in one field. The half second counts, so equality works on
  // the full instant and not on the whole seconds that JSON keeps. Unequal hashes are not asked
  // for, since different leases may share one.
  EXPECT_NE(a, (LidLease{T + 60.5, T, 20, false}));
  EXPECT_NE(a, (LidLease{T + 60, T + 1, 20, false}));
  EXPECT_NE(a, (LidLease{T + 60, T, 21, false}));
}

TEST(LidLeaseJson, WritesWholeSecondsAndReadsItBack) {
  // Fractions are cut off, not rounded: T + 600.9 is written as 12:10:00, where rounding would
  // give 12:10:01. A lease with fractions is therefore not equal to what is read back, and may
  // expire up to a second earlier.
  const LidLease lease{T + 600.9, T + 0.4, 20, true};
  const Json json = lease.toJson();
  EXPECT_EQ(json["expiresAt"], "2026-12-16T12:10:00Z");
  EXPECT_EQ(json["heartbeatAt"], "2026-12-16T12:00:00Z");
  EXPECT_EQ(json["minimumBatteryPercent"], 20);
  EXPECT_EQ(json["requiresPowerAdapter"], true);
  // Exactly the four members above are written and nothing else.
  EXPECT_EQ(json.size(), 4u);
  EXPECT_EQ(LidLease::decode(lease.encode()), (LidLease{T + 600, T, 20, true}));
}

TEST(LidLeaseJson, ReadsOffsetsAndIgnoresOtherMembers) {
  const LidLease plain = LidLease::decode(
      R"({"expiresAt":"2026-12-16T13:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",
          "minimumBatteryPercent":-5,"requiresPowerAdapter":false})");
  // The same lease with its members in another order and its times in other zones: 07:00-05:00 is
  // 12:00Z and 14:00+01:00 is 13:00Z. A percentage below zero is read as it stands, without
  // clamping.
  const LidLease extra = LidLease::decode(
      R"({"note":"x","requiresPowerAdapter":false,"minimumBatteryPercent":-5,
          "heartbeatAt":"2026-12-16T07:00:00-05:00","expiresAt":"2026-12-16T14:00:00+01:00"})");
  EXPECT_EQ(plain, extra);
  EXPECT_EQ(plain.minimumBatteryPercent, -5);
}

class LidLeaseRejects : public testing::TestWithParam<const char*> {};

TEST_P(LidLeaseRejects, DocumentThatIsNotALease) {
  EXPECT_THROW(LidLease::decode(GetParam()), DecodingError) << GetParam();
}

// Builds a document by joining adjacent string literals, so each argument must be a literal
// holding raw JSON. A JSON string needs its own escaped quotes, as in E and H; a bare "20" is a
// number.
#define LEASE(expires, heartbeat, percent, adapter)                                             \
  "{\"expiresAt\":" expires ",\"heartbeatAt\":" heartbeat ",\"minimumBatteryPercent\":" percent \
  ",\"requiresPowerAdapter\":" adapter "}"
#define E "\"2026-12-16T13:00:00Z\""
#define H "\"2026-12-16T12:00:00Z\""

// Each LEASE row spoils one member of an otherwise sound lease. The two raw documents have a key
// in the wrong case and no "expiresAt" at all, and the last row is not an object or not JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, LidLeaseRejects,
    testing::Values(LEASE(E, H, "\"20\"", "false"),                      // percent as text
                    LEASE(E, H, "20.5", "false"),                        // fractional percent
                    LEASE(E, H, "20", "1"),                              // boolean as number
                    LEASE(E, H, "true", "false"),                        // percent as boolean
                    LEASE(E, H, "null", "false"),                        // null member
                    LEASE("\"2026-12-16T13:00:00\"", H, "20", "false"),  // no zone
                    LEASE("1797426000", H, "20", "false"),               // date as number
                    R"({"ExpiresAt":"2026-12-16T13:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",
                        "minimumBatteryPercent":20,"requiresPowerAdapter":false})",
                    R"({"heartbeatAt":"2026-12-16T12:00:00Z","minimumBatteryPercent":20,
                        "requiresPowerAdapter":false})",
                    "[]", "null", "", "not json"));

#undef LEASE
#undef E
#undef H

// What reading a document gives: a lease, or the error with its kind, path and description.
struct Outcome {
  // Either lease or kind holds a value, not both; the path and the description stay empty when
  // reading succeeds.
  std::optional<LidLease> lease;
  std::optional<DecodingError::Kind> kind;
  CodingPath codingPath;
  std::string description;

  template <class Read>
  static Outcome of(Read read) {
    // Only a DecodingError becomes an outcome to compare. Any other exception leaves this function
    // and fails the test.
    try {
      return Outcome{read(), std::nullopt, {}, {}};
    } catch (const DecodingError& error) {
      return Outcome{std::nullopt, error.kind(), error.codingPath(), error.description()};
    }
  }
};

// decode reads the plain form in one pass and leaves the rest to the document reader: on every
// document it must give what the document reader gives.
TEST(LidLeaseJson, DecodesAsTheDocumentReaderDoes) {
  // The four sound members without braces, so that a document can put other members before or
  // after them.
  const std::string four =
      R"("expiresAt":"2026-12-16T13:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true)";
  // Stops right after the colon of the percentage; each document that uses it supplies the value
  // and the closing brace.
  const std::string withPercent =
      R"({"expiresAt":"2026-12-16T13:00:00Z",)"
      R"("heartbeatAt":"2026-12-16T12:00:00Z","requiresPowerAdapter":false,)"
      R"("minimumBatteryPercent":)";
  const std::string documents[] = {
      "{" + four + "}",
      // Other members of any value, our keys inside them included, are passed over.
      R"({"x":{"expiresAt":1,"list":[null,{"heartbeatAt":true}],"y":[[[[]]]]},)" + four +
          R"(,"z":-1.5e3,"n":null,"s":"\u00e9"})",
      // One document over two lines.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      R"({"n":{"expiresAt":"2026-12-16T13:00:00Z"},"heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true})",
      // A repeated member: the last one counts, whichever of the two is sound.
      "{" + four + R"(,"expiresAt":7})", R"({"expiresAt":7,)" + four + "}",
      "{" + four + R"(,"heartbeatAt":"2026-12-16T12:30:00+01:00","requiresPowerAdapter":false})",
      R"({"expiresAt":"2026-12-16T13:00:00Z",)" + four + R"(,"minimumBatteryPercent":"20"})",
      // Keys are the decoded text, matched exactly.
      R"({"expires\u0041t":"2026-12-16T13:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true})",
      R"({"expiresAt ":"2026-12-16T13:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true})",
      // Numbers at and beyond the edges of a 64-bit integer, and written as fractions.
      withPercent + "20.0}", withPercent + "1e2}", withPercent + "-0}", withPercent + "20.5}",
      withPercent + "9223372036854775807}", withPercent + "-9223372036854775808}",
      withPercent + "9223372036854775808}", withPercent + "18446744073709551616}",
      withPercent + "-9223372036854775809}",
      // Members of another type, null or a container.
      withPercent + "null}", withPercent + "true}", withPercent + "{}}", withPercent + "[20]}",
      R"({"expiresAt":["2026-12-16T13:00:00Z"],"heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true})",
      R"({"expiresAt":"2026-12-16T13:00:00Z","heartbeatAt":{},"minimumBatteryPercent":20,)"
      R"("requiresPowerAdapter":1})",
      R"({"expiresAt":"2026-12-16T13:00:00","heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true})",
      R"({"expiresAt":"2026-12-16T13:00:00.75Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
      R"("minimumBatteryPercent":20,"requiresPowerAdapter":true})",
      // Documents that are not an object, or not JSON: bad UTF-8, a lone surrogate, a comment,
      // trailing text, a byte-order mark.
      "[" + four + "]", "[]", "null", "\"x\"", "5", "", "  ", "{}",
      "{" + four + ",\"note\":\"caf\xE9\"}", "{" + four + R"(,"note":"\ud800"})",
      "{" + four + "/**/}", "{" + four + "}x", "{" + four + "}{}", "{" + four + ",}",
      "\xEF\xBB\xBF{" + four + "}"};
  for (const std::string& document : documents) {
    const Outcome read = Outcome::of([&] { return LidLease::decode(document); });
    // Parsing runs inside the lambda too, so malformed JSON becomes an outcome to compare instead
    // of ending the test.
    const Outcome expected =
        Outcome::of([&] { return LidLease::fromJson(JsonValue(parseJson(document))); });
    // The error details are compared as well as the lease: a caller must not be able to tell from
    // an error which way the document was read.
    EXPECT_EQ(read.lease, expected.lease) << document;
    EXPECT_EQ(read.kind, expected.kind) << document;
    EXPECT_EQ(read.codingPath, expected.codingPath) << document;
    EXPECT_EQ(read.description, expected.description) << document;
  }
}

TEST(LidRevertReason, TextValues) {
  EXPECT_EQ(fromRawValue<LidRevertReason>("unplugged"), LidRevertReason::unplugged);
  // The match is exact, including case. "keepAwake" is the text of a decision but not a reason to
  // sleep, so it is refused as well.
  EXPECT_EQ(fromRawValue<LidRevertReason>("Unplugged"), std::nullopt);
  EXPECT_EQ(fromRawValue<LidRevertReason>("keepAwake"), std::nullopt);
  // Walks the type's own table, so a reason added there is tested in both directions without a
  // change here.
  for (const auto& [reason, text] : RawValues<LidRevertReason>::table) {
    EXPECT_EQ(rawValue(reason), text);
    const Json json = toJson(reason);
    EXPECT_EQ(decodeRawValue<LidRevertReason>(JsonValue(json)), reason);
  }
  const Json bad = "Expired";
  EXPECT_THROW(decodeRawValue<LidRevertReason>(JsonValue(bad)), DecodingError);
}

TEST(LidDecision, CasesAndPayloads) {
  EXPECT_TRUE(LidDecision::keepAwake().keepsAwake());
  EXPECT_FALSE(LidDecision::allowSleep(LidRevertReason::noLease).keepsAwake());
  EXPECT_EQ(LidDecision::allowSleep(LidRevertReason::noLease),
            LidDecision::allowSleep(LidRevertReason::noLease));
  EXPECT_NE(LidDecision::allowSleep(LidRevertReason::noLease),
            LidDecision::allowSleep(LidRevertReason::expired));
  // Of the four decisions keepAwake occurs twice, which leaves three. The two sleeping ones differ
  // only in their reason, so the reason has to count in equality.
  const std::unordered_set<LidDecision> all{
      LidDecision::keepAwake(), LidDecision::allowSleep(LidRevertReason::noLease),
      LidDecision::allowSleep(LidRevertReason::expired), LidDecision::keepAwake()};
  EXPECT_EQ(all.size(), 3u);
  // A decision's text is "keepAwake" or else the text of its reason.
  EXPECT_EQ(LidDecision::keepAwake().text(), "keepAwake");
  EXPECT_EQ(LidDecision::allowSleep(LidRevertReason::batteryTooLow).text(), "batteryTooLow");
}

struct DecideCase {
  const char* name;
  // Empty stands for no lease at all, which is a case of its own in the table.
  std::optional<LidLease> lease;
  bool onACPower;
  std::optional<std::int64_t> batteryPercent;
  LidDecision expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const DecideCase& c, std::ostream* os) {
  *os << c.name;
}

class LidPolicyDecide : public testing::TestWithParam<DecideCase> {};

TEST_P(LidPolicyDecide, FirstFiringTestWins) {
  const DecideCase& c = GetParam();
  // Now is T, the instant that lease() counts from, so the offsets in the table are exact ages and
  // remaining times.
  const PowerSnapshot snapshot{
      .onACPower = c.onACPower, .batteryPercent = c.batteryPercent, .now = T};
  EXPECT_EQ(LidPolicy::decide(c.lease, snapshot, LidLease::maximumHeartbeatAge), c.expected);
}

// A positive heartbeatAge lies in the past: 45 puts the heartbeat at T - 45, and -60 puts it a
// minute ahead. The defaults, a floor of 0 and no adapter needed, keep the power conditions from
// firing in cases about time.
LidLease lease(Seconds expiresIn, Seconds heartbeatAge, std::int64_t floor = 0,
               bool adapter = false) {
  return LidLease{T + expiresIn, T + -heartbeatAge, floor, adapter};
}

const auto keep = LidDecision::keepAwake();
LidDecision sleepFor(LidRevertReason r) {
  return LidDecision::allowSleep(r);
}

// Several cases fix limits and precedence. A lease expiring at T has expired, and one second more
// is enough. A heartbeat 45 seconds old still passes; 45.5 does not. When two conditions fail,
// expiry comes before a stale heartbeat, and a missing adapter before a low battery. The floor
// applies on the adapter too: 10 is under 20 even there. A lease a week ahead is kept, because the
// cap of eight hours is applied when a lease is granted and not when it is judged.
INSTANTIATE_TEST_SUITE_P(
    Table, LidPolicyDecide,
    testing::Values(DecideCase{"noLease", std::nullopt, true, 100,
                               sleepFor(LidRevertReason::noLease)},
                    DecideCase{"expiresNow", lease(0, 0), true, std::nullopt,
                               sleepFor(LidRevertReason::expired)},
                    DecideCase{"fresh", lease(1, 0), true, std::nullopt, keep},
                    DecideCase{"heartbeatExactlyAtLimit", lease(60, 45), false, std::nullopt, keep},
                    DecideCase{"heartbeatJustPastLimit", lease(60, 45.5), false, std::nullopt,
                               sleepFor(LidRevertReason::appStoppedResponding)},
                    DecideCase{"heartbeatInTheFuture", lease(60, -60), false, std::nullopt, keep},
                    DecideCase{"expiredAndStale", lease(-1, 100), true, std::nullopt,
                               sleepFor(LidRevertReason::expired)},
                    DecideCase{"unpluggedNoReading", lease(60, 0, 0, true), false, std::nullopt,
                               sleepFor(LidRevertReason::unplugged)},
                    DecideCase{"unpluggedAndLow", lease(60, 0, 50, true), false, 10,
                               sleepFor(LidRevertReason::unplugged)},
                    DecideCase{"belowFloor", lease(60, 0, 20), false, 15,
                               sleepFor(LidRevertReason::batteryTooLow)},
                    DecideCase{"atFloor", lease(60, 0, 20), false, 20, keep},
                    DecideCase{"belowFloorOnAdapter", lease(60, 0, 20), true, 10,
                               sleepFor(LidRevertReason::batteryTooLow)},
                    DecideCase{"noReadingFullFloor", lease(60, 0, 100), false, std::nullopt, keep},
                    DecideCase{"aWeekAhead", lease(7 * 86400, 0), false, std::nullopt, keep}),
    [](const testing::TestParamInfo<DecideCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
