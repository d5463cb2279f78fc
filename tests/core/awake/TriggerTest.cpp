/*
 * Checks trigger conditions against hand-built snapshots of a machine: judging a single trigger,
 * combining a list with any or all, comparing and hashing, and the JSON form. The judging tests
 * start from one baseline snapshot and alter just the fields they need, so an outcome can be
 * traced to the condition in question. Time windows also depend on a calendar, which turns the
 * snapshot's instant into a local minute and weekday. Readable documents are compared by value,
 * and rejected ones by error kind and coding path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/awake/Trigger.hpp"
#include "core/base/InternetDate.hpp"
#include "support/DecodingErrors.hpp"

namespace tarnwick {
namespace {

using Kind = DecodingError::Kind;
using testing::decodingErrorOf;

// A zone name that yields no calendar makes value() throw, so a misspelt zone stops the test
// instead of being judged under some other zone.
Calendar calendarIn(const char* zone) {
  return Calendar::gregorian(zone).value();
}
Instant at(const char* internetDate) {
  return parseInternetDate(internetDate).value();
}

const Calendar kUtc = calendarIn("UTC");
// The two spellings differ byte for byte but are canonically equivalent in Unicode, so the pair
// tells canonical comparison apart from plain byte comparison.
const std::string kCafe = "Caf\u00e9";             // precomposed
const std::string kCafeDecomposed = "Cafe\u0301";  // e + combining acute

// Baseline for the judging tests, returned by value so that a row can alter its copy freely. The
// accented names are stored decomposed while triggers ask for the precomposed spelling, and the
// charge of 50 lets thresholds 50 and 51 fall on either side of the boundary.
SystemSnapshot machine() {
  return SystemSnapshot{.runningApplications = {"com.example.editor", kCafeDecomposed},
                        .frontmostApplication = "com.example.editor",
                        .externalDisplayCount = 1,
                        .mountedVolumeNames = {"Backup", kCafeDecomposed},
                        .onACPower = true,
                        .batteryPercent = 50,
                        .now = at("2026-12-16T12:00:00Z")};
}

TEST(Trigger, JudgesEachConditionOnItsOwnFields) {
  struct Case {
    const char* name;
    Trigger trigger;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(SystemSnapshot&);
    bool expected;
  };
  // For rows that judge the baseline snapshot as it stands.
  const auto same = [](SystemSnapshot&) {};
  // Names match by canonical equivalence but stay case-sensitive. An absent frontmost application
  // does not match even an empty identifier, while an absent battery reading satisfies a threshold
  // of 100. A threshold of 101 is accepted but is not met by a full charge.
  const Case cases[] = {
      {"running", Trigger::applicationRunning("com.example.editor"), same, true},
      {"runningOtherCase", Trigger::applicationRunning("com.example.Editor"), same, false},
      {"runningCanonical", Trigger::applicationRunning(kCafe), same, true},
      {"frontmost", Trigger::applicationFrontmost("com.example.editor"), same, true},
      {"frontmostOther", Trigger::applicationFrontmost("com.example.mail"), same, false},
      {"frontmostCanonical", Trigger::applicationFrontmost(kCafe),
       [](SystemSnapshot& s) { s.frontmostApplication = kCafeDecomposed; }, true},
      {"noFrontmost", Trigger::applicationFrontmost(""),
       [](SystemSnapshot& s) { s.frontmostApplication.reset(); }, false},
      {"oneDisplay", Trigger::externalDisplayConnected(), same, true},
      {"noDisplay", Trigger::externalDisplayConnected(),
       [](SystemSnapshot& s) { s.externalDisplayCount = 0; }, false},
      {"twoDisplays", Trigger::externalDisplayConnected(),
       [](SystemSnapshot& s) { s.externalDisplayCount = 2; }, true},
      {"volume", Trigger::volumeMounted("Backup"), same, true},
      {"volumeCanonical", Trigger::volumeMounted(kCafe), same, true},
      {"volumeMissing", Trigger::volumeMounted("backup"), same, false},
      {"adapter", Trigger::powerAdapterConnected(), same, true},
      {"onBattery", Trigger::powerAdapterConnected(),
       [](SystemSnapshot& s) { s.onACPower = false; }, false},
      {"batteryAtThreshold", Trigger::batteryAtLeast(50), same, true},
      {"batteryBelow", Trigger::batteryAtLeast(51), same, false},
      {"noBatteryReading", Trigger::batteryAtLeast(100),
       [](SystemSnapshot& s) { s.batteryPercent.reset(); }, true},
      {"thresholdAboveAnyCharge", Trigger::batteryAtLeast(101),
       [](SystemSnapshot& s) { s.batteryPercent = 100; }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps one row's change from leaking into the next.
    SystemSnapshot snapshot = machine();
    c.change(snapshot);
    EXPECT_EQ(c.trigger.isSatisfied(snapshot, kUtc), c.expected) << c.name;
  }
}

// Bounds are minutes after local midnight, start included and end excluded: 540 to 1020 holds from
// 9:00:00 to 16:59:59. When start exceeds end the window wraps past midnight, so 1320 to 360 holds
// from 22:00 and again until 6:00. Equal bounds give an empty window.
TEST(Trigger, TimeWindowRule) {
  struct Case {
    std::int64_t start, end;
    // Days run from 1 for Sunday to 7 for Saturday, and an empty set stands for every day. A set
    // holding only numbers outside that range is not empty, so it matches no day.
    std::set<std::int64_t> weekdays;
    const char* now;  // UTC; 2026-12-18 is a Friday
    bool expected;
  };
  // The weekday tested is that of the moment itself, not of the evening the window opened. With
  // {6} and 1320 to 360, Friday 02:00 holds although that night began on Thursday, and Saturday
  // 02:00 fails although it began on Friday.
  const Case cases[] = {
      {540, 1020, {}, "2026-12-18T09:00:00Z", true},
      {540, 1020, {}, "2026-12-18T16:59:59Z", true},
      {540, 1020, {}, "2026-12-18T08:59:59Z", false},
      {540, 1020, {}, "2026-12-18T17:00:00Z", false},
      {600, 600, {}, "2026-12-18T10:00:00Z", false},
      {0, 1440, {}, "2026-12-18T00:00:00Z", true},
      {0, 1440, {}, "2026-12-18T23:59:59Z", true},
      {1320, 360, {}, "2026-12-18T23:00:00Z", true},
      {1320, 360, {}, "2026-12-18T00:30:00Z", true},
      {1320, 360, {}, "2026-12-18T05:59:00Z", true},
      {1320, 360, {}, "2026-12-18T06:00:00Z", false},
      {1320, 360, {}, "2026-12-18T12:00:00Z", false},
      {1320, 360, {6}, "2026-12-18T23:00:00Z", true},    // Friday night
      {1320, 360, {6}, "2026-12-18T02:00:00Z", true},    // Friday small hours
      {1320, 360, {6}, "2026-12-19T02:00:00Z", false},   // Saturday small hours
      {0, 1440, {1, 7}, "2026-12-19T12:00:00Z", true},   // Saturday
      {0, 1440, {1, 7}, "2026-12-20T12:00:00Z", true},   // Sunday
      {0, 1440, {1, 7}, "2026-12-21T12:00:00Z", false},  // Monday
      {0, 1440, {0, 8, -1}, "2026-12-20T12:00:00Z", false},
      {-100, 2000, {}, "2026-12-18T12:00:00Z", true},  // stored numbers used as they are
      {2000, 3000, {}, "2026-12-18T12:00:00Z", false},
  };
  for (const Case& c : cases) {
    SystemSnapshot snapshot = machine();
    snapshot.now = at(c.now);
    EXPECT_EQ(Trigger::betweenTimes(c.start, c.end, c.weekdays).isSatisfied(snapshot, kUtc),
              c.expected)
        << c.start << "-" << c.end << " at " << c.now;
  }
}

// The same instant can fall inside the window in one zone and outside it in another: 12:00 UTC is
// minute 720 in UTC, 1260 in Tokyo and 420 in New York, and only the first lies in 540 to 1020.
TEST(Trigger, TimeWindowReadsLocalTimeOfTheCalendar) {
  struct Case {
    const char* zone;
    std::int64_t start, end;
    const char* now;
    bool expected;
  };
  // Around the spring change the local minute jumps from 119 at 06:59:59Z to 180 one second later,
  // so the window 120 to 180 does not open that day. In autumn 05:30Z and 06:30Z both read as
  // minute 90, and 07:00Z is minute 120, the excluded end.
  const Case cases[] = {
      {"UTC", 540, 1020, "2026-12-16T12:00:00Z", true},
      {"Asia/Tokyo", 540, 1020, "2026-12-16T12:00:00Z", false},        // 21:00 there
      {"America/New_York", 540, 1020, "2026-12-16T12:00:00Z", false},  // 7:00 there
      // Spring forward: 2:00 EST becomes 3:00 EDT; no local 2:xx exists that day.
      {"America/New_York", 120, 180, "2026-03-08T06:59:59Z", false},
      {"America/New_York", 120, 180, "2026-03-08T07:00:00Z", false},
      {"America/New_York", 180, 240, "2026-03-08T07:00:00Z", true},
      {"America/New_York", 60, 120, "2026-03-08T06:59:00Z", true},  // 1:59 EST
      // Fall back: 1:30 occurs twice and is inside the window both times.
      {"America/New_York", 60, 120, "2026-11-01T05:30:00Z", true},
      {"America/New_York", 60, 120, "2026-11-01T06:30:00Z", true},
      {"America/New_York", 60, 120, "2026-11-01T07:00:00Z", false},
  };
  for (const Case& c : cases) {
    SystemSnapshot snapshot = machine();
    snapshot.now = at(c.now);
    EXPECT_EQ(Trigger::betweenTimes(c.start, c.end).isSatisfied(snapshot, calendarIn(c.zone)),
              c.expected)
        << c.zone << ' ' << c.start << "-" << c.end << " at " << c.now;
  }
  // An instant that is not a number has no local time, so even a window covering the whole day
  // must not hold.
  SystemSnapshot unplaceable = machine();
  unplaceable.now = instantFromUnix(std::nan(""));
  EXPECT_FALSE(Trigger::betweenTimes(0, 1440).isSatisfied(unplaceable, kUtc));
}

TEST(Trigger, EqualityAndHashing) {
  // Neighbouring values differ in a single respect: the condition for the same text, a threshold
  // or an end minute off by one, the presence of weekdays, or letter case.
  const std::vector<Trigger> distinct{
      Trigger::applicationRunning("a"),    Trigger::applicationFrontmost("a"),
      Trigger::externalDisplayConnected(), Trigger::volumeMounted("a"),
      Trigger::powerAdapterConnected(),    Trigger::batteryAtLeast(50),
      Trigger::batteryAtLeast(51),         Trigger::betweenTimes(540, 1020, {2, 3}),
      Trigger::betweenTimes(540, 1020),    Trigger::betweenTimes(540, 1021, {2, 3}),
      Trigger::applicationRunning("A")};
  // Comparing each ordered pair covers both operand orders as well as each value against itself.
  for (std::size_t i = 0; i < distinct.size(); ++i)
    for (std::size_t j = 0; j < distinct.size(); ++j) EXPECT_EQ(distinct[i] == distinct[j], i == j);

  // Weekdays compare as a set, so repeats and order vanish, and names compare by canonical
  // equivalence.
  const std::pair<Trigger, Trigger> equal[] = {
      {Trigger::betweenTimes(540, 1020, {3, 2, 3}), Trigger::betweenTimes(540, 1020, {2, 3})},
      {Trigger::volumeMounted(kCafe), Trigger::volumeMounted(kCafeDecomposed)},
      {Trigger::applicationRunning(kCafe), Trigger::applicationRunning(kCafeDecomposed)},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_EQ(a, b) << a.toJson();
    // An unordered set needs equal values to share a hash. If the hash ran over the raw bytes, the
    // two spellings could land in different buckets and both be kept.
    EXPECT_EQ(std::hash<Trigger>{}(a), std::hash<Trigger>{}(b)) << a.toJson();
  }
  std::unordered_set<Trigger> set(distinct.begin(), distinct.end());
  for (const auto& [a, b] : equal) set.insert({a, b});
  // The weekday pair equals an entry already in the list, so it adds nothing. The other two pairs
  // bring one new value each, hence the 2.
  EXPECT_EQ(set.size(), distinct.size() + 2);
}

TEST(TriggerJson, EveryCaseRoundTrips) {
  // Includes a negative threshold and an empty window, since neither direction restricts the
  // numbers.
  const Trigger all[] = {Trigger::applicationRunning("com.example.editor"),
                         Trigger::applicationFrontmost("com.example.mail"),
                         Trigger::externalDisplayConnected(),
                         Trigger::volumeMounted(kCafe),
                         Trigger::powerAdapterConnected(),
                         Trigger::batteryAtLeast(-5),
                         Trigger::betweenTimes(540, 720, {2, 3, 4, 5, 6}),
                         Trigger::betweenTimes(0, 0)};
  for (const Trigger& trigger : all) {
    const Json json = trigger.toJson();
    // The document is an object whose single key is the condition's name, with the parameters
    // nested beneath it.
    EXPECT_EQ(json.size(), 1u);
    EXPECT_EQ(json.begin().key(), trigger.name());
    EXPECT_EQ(Trigger::fromJson(JsonValue(json)), trigger) << json;
  }
  EXPECT_EQ(Trigger::powerAdapterConnected().toJson(),
            Json::parse(R"({"powerAdapterConnected":{}})"));
  // Weekdays given as 6 and 2 come out ascending, because they are held in an ordered set.
  EXPECT_EQ(
      Trigger::betweenTimes(540, 720, {6, 2}).toJson(),
      Json::parse(R"({"betweenTimes":{"startMinute":540,"endMinute":720,"weekdays":[2,6]}})"));
  // An empty set is still written as an array, which matters because reading fails when the
  // weekdays key is absent.
  EXPECT_EQ(Trigger::betweenTimes(0, 0).toJson()["betweenTimes"]["weekdays"], Json::array());
}

TEST(TriggerJson, ReadsWhatTheRulesAllow) {
  struct Case {
    const char* document;
    Trigger expected;
  };
  // Unknown keys are ignored both beside the condition and among its parameters, and numbers
  // outside their natural range are kept unchanged.
  const Case cases[] = {
      {R"({"powerAdapterConnected":{},"comment":"x"})", Trigger::powerAdapterConnected()},
      {R"({"externalDisplayConnected":{"anything":[1]}})", Trigger::externalDisplayConnected()},
      {R"({"batteryAtLeast":{"percent":500,"unit":"%"}})", Trigger::batteryAtLeast(500)},
      {R"({"betweenTimes":{"startMinute":-1,"endMinute":99999,"weekdays":[2,2,3]}})",
       Trigger::betweenTimes(-1, 99999, {2, 3})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Trigger::fromJson(JsonValue(Json::parse(c.document))), c.expected) << c.document;
  // Duplicates are dropped on reading, so writing the value back yields two weekdays where the
  // document had three.
  const Json collapsed =
      Trigger::fromJson(
          JsonValue(Json::parse(
              R"({"betweenTimes":{"startMinute":0,"endMinute":1,"weekdays":[2,2,3]}})")))
          .toJson();
  EXPECT_EQ(collapsed["betweenTimes"]["weekdays"].size(), 2u);
}

// The trigger sits under the key "t", which shows that error paths start at the document root and
// not at the trigger.
TEST(TriggerJson, RejectsWithTheErrorAndItsPath) {
  struct Case {
    const char* document;
    Kind kind;
    CodingPath path;
    // True when the object does not hold exactly one recognised condition name, the situation that
    // has its own constant message.
    bool fixedMessage;
  };
  // Unrecognised names do not count towards that one, so a name with the wrong letter case fails
  // just like an empty object. A number with a fraction is corrupted data and not a type mismatch,
  // null has a kind of its own, and a bad array element appears in the path as "Index 1".
  const Case cases[] = {
      {R"({"t":{"powerAdapterConnected":{},"externalDisplayConnected":{}}})",
       Kind::typeMismatch,
       {"t"},
       true},
      {R"({"t":{}})", Kind::typeMismatch, {"t"}, true},
      {R"({"t":{"PowerAdapterConnected":{}}})", Kind::typeMismatch, {"t"}, true},
      {R"({"t":[]})", Kind::typeMismatch, {"t"}, false},
      {R"({"t":{"externalDisplayConnected":true}})",
       Kind::typeMismatch,
       {"t", "externalDisplayConnected"},
       false},
      {R"({"t":{"batteryAtLeast":{}}})", Kind::keyNotFound, {"t", "batteryAtLeast"}, false},
      {R"({"t":{"batteryAtLeast":{"percent":50.5}}})",
       Kind::dataCorrupted,
       {"t", "batteryAtLeast", "percent"},
       false},
      {R"({"t":{"volumeMounted":{"name":7}}})",
       Kind::typeMismatch,
       {"t", "volumeMounted", "name"},
       false},
      {R"({"t":{"applicationRunning":{"bundleIdentifier":null}}})",
       Kind::valueNotFound,
       {"t", "applicationRunning", "bundleIdentifier"},
       false},
      {R"({"t":{"betweenTimes":{"startMinute":0,"endMinute":1}}})",
       Kind::keyNotFound,
       {"t", "betweenTimes"},
       false},
      {R"({"t":{"betweenTimes":{"startMinute":0,"endMinute":1,"weekdays":[2,"3"]}}})",
       Kind::typeMismatch,
       {"t", "betweenTimes", "weekdays", "Index 1"},
       false},
      {R"({"t":{"betweenTimes":{"startMinute":0,"endMinute":1,"weekdays":2}}})",
       Kind::typeMismatch,
       {"t", "betweenTimes", "weekdays"},
       false},
  };
  for (const Case& c : cases) {
    const DecodingError error = decodingErrorOf(
        c.document, [](const JsonValue& root) { Trigger::fromJson(root.member("t")); });
    EXPECT_EQ(error.kind(), c.kind) << c.document;
    EXPECT_EQ(error.codingPath(), c.path) << c.document;
    // Comparing two truth values also checks that the other errors do not carry the constant
    // message.
    EXPECT_EQ(error.description() == kInvalidNumberOfKeys, c.fixedMessage) << c.document;
  }
}

// Texts are compared in full and by position, so rewording or reordering the list fails here.
TEST(Trigger, UnavailableInSandbox) {
  EXPECT_EQ(Trigger::unavailableInSandbox[0],
            "background process running: the sandbox lists GUI applications only");
  EXPECT_EQ(Trigger::unavailableInSandbox[1],
            "Wi-Fi network name: CoreWLAN returns nothing under the sandbox, and even outside it "
            "the name is redacted without Location Services");
  EXPECT_EQ(Trigger::unavailableInSandbox[2],
            "VPN, DNS server or IP address: not readable without further entitlements");
}

TEST(TriggerMatch, TextsAndJson) {
  EXPECT_EQ(fromRawValue<TriggerMatch>("all"), TriggerMatch::all);
  EXPECT_EQ(fromRawValue<TriggerMatch>("any"), TriggerMatch::any);
  // Matching is exact: no trimming and no folding of letter case.
  for (const char* text : {"ALL", " all", "all ", "", "Any"})
    EXPECT_EQ(fromRawValue<TriggerMatch>(text), std::nullopt) << text;
  EXPECT_EQ(toJson(TriggerMatch::all), "all");
  EXPECT_EQ(decodeRawValue<TriggerMatch>(JsonValue(toJson(TriggerMatch::any))), TriggerMatch::any);
  const auto read = [](const JsonValue& v) { decodeRawValue<TriggerMatch>(v); };
  // A string naming no case is corrupted data, while a value that is not a string is a type
  // mismatch.
  EXPECT_EQ(decodingErrorOf(R"("every")", read).kind(), Kind::dataCorrupted);
  EXPECT_EQ(decodingErrorOf("1", read).kind(), Kind::typeMismatch);
}

TEST(TriggerMatch, EvaluatesAListInOrder) {
  const Trigger adapter = Trigger::powerAdapterConnected();
  const Trigger display = Trigger::externalDisplayConnected();
  const Trigger battery80 = Trigger::batteryAtLeast(80);
  struct Case {
    const char* name;
    std::vector<Trigger> triggers;
    bool any, all;
  };
  // An empty list is false under both rules; for all, that departs from the usual reading in which
  // a condition over nothing holds.
  const Case cases[] = {
      {"empty", {}, false, false},
      {"oneHolding", {adapter}, true, true},
      {"oneFailing", {display}, false, false},
      {"mixed", {adapter, display}, true, false},
      {"mixedReversed", {display, adapter}, true, false},
      {"duplicate", {adapter, adapter}, true, true},
      {"batteryOnlyWithoutReading", {battery80, Trigger::batteryAtLeast(100)}, true, true},
  };
  // With these changes the adapter condition holds, the display condition fails, and battery
  // conditions hold for lack of a reading. The one snapshot can serve all rows because none of
  // them alters it.
  SystemSnapshot snapshot = machine();
  snapshot.externalDisplayCount = 0;
  snapshot.batteryPercent.reset();
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(TriggerMatch::any, c.triggers, snapshot, kUtc), c.any) << c.name;
    EXPECT_EQ(evaluate(TriggerMatch::all, c.triggers, snapshot, kUtc), c.all) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
