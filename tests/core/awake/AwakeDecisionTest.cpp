/*
 * Checks how a battery rule, a session and a list of triggers combine into one decision about
 * staying awake. The rule is tested alone first, for when it stops and for its JSON form, since
 * the decision table then builds on it. Each table row hands a session, a trigger list, a rule, a
 * power snapshot and a suppression flag to AwakeDecision::decide and compares the whole result,
 * not just the policy. The snapshots share one fixed instant, and session starts and deadlines are
 * expressed relative to it, so no outcome depends on the real clock.
 */
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "core/awake/AwakeDecision.hpp"
#include "support/DecodingErrors.hpp"

namespace tarnwick {
namespace {

using Kind = DecodingError::Kind;
using Reason = AwakeDecision::Reason;
using testing::decodingErrorOf;

// Acts as the present moment in the snapshots, while running() counts session starts back from it.
// That lets a row hit a deadline to the exact second.
const Instant N = instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z

// An empty batteryPercent means there is no reading, which is different from a reading of 0: a
// rule with a threshold of 20 stops at 0 but not without a reading.
SystemSnapshot power(bool onACPower, std::optional<std::int64_t> batteryPercent) {
  return SystemSnapshot{.onACPower = onACPower, .batteryPercent = batteryPercent, .now = N};
}

TEST(BatteryRule, ShouldStop) {
  struct Case {
    BatteryRule rule;
    bool onACPower;
    std::optional<std::int64_t> percent;
    bool expected;
  };
  // Each rule reads {isEnabled, stopBelowPercent, stopOnBattery}. The threshold is strict: with
  // 20, a charge of 20 keeps going and 19 stops. stopOnBattery makes the charge irrelevant, so 90
  // percent and a missing reading both stop. Thresholds outside 0 to 100 are compared as they are,
  // without clamping: 0 is not below -5, so that rule does not stop, while 100 is below 1000, so
  // that one does.
  const Case cases[] = {
      {{false, 100, true}, false, 0, false},  // disabled never stops
      {{true, 20, true}, false, 90, true},    // any time on battery
      {{true, 20, true}, false, std::nullopt, true},
      {{true, 20, true}, true, 5, false},  // AC power never stops
      {{true, 20, false}, false, 20, false},
      {{true, 20, false}, false, 19, true},
      {{true, 20, false}, false, std::nullopt, false},
      {{true, 20, false}, true, 5, false},
      {{true, -5, false}, false, 0, false},
      {{true, 1000, false}, false, 100, true},
  };
  // A missing reading is printed as -1 in the failure message, a value that none of the rows uses
  // as a real charge.
  for (const Case& c : cases)
    EXPECT_EQ(c.rule.shouldStop(power(c.onACPower, c.percent)), c.expected)
        << c.rule.toJson() << " ac " << c.onACPower << " at " << c.percent.value_or(-1);
}

TEST(BatteryRule, JsonAndEquality) {
  const BatteryRule rule{true, -7, false};
  // The threshold is written unchanged even when negative, so a rule survives a round trip without
  // being pulled into the percent range.
  EXPECT_EQ(rule.toJson(),
            Json::parse(R"({"isEnabled":true,"stopBelowPercent":-7,"stopOnBattery":false})"));
  EXPECT_EQ(BatteryRule::fromJson(JsonValue(rule.toJson())), rule);
  // A whole number written with a fraction part, 20.0, is accepted as the integer 20, and the
  // unknown key x is ignored.
  EXPECT_EQ(BatteryRule::fromJson(JsonValue(Json::parse(
                R"({"isEnabled":true,"stopBelowPercent":20.0,"stopOnBattery":true,"x":0})"))),
            (BatteryRule{true, 20, true}));
  // The two rules differ in stopOnBattery alone, so this fails if equality leaves that field out.
  EXPECT_NE(rule, (BatteryRule{true, -7, true}));
  // Inserting the same rule twice must collapse to one entry, which needs equal rules to have
  // equal hashes. The third differs in isEnabled, giving two entries.
  EXPECT_EQ((std::unordered_set<BatteryRule>{rule, rule, BatteryRule{false, -7, false}}.size()),
            2u);

  struct Case {
    const char* document;
    Kind kind;
  };
  // The error kind tells three failures apart: an absent key, a value of the wrong JSON type, and
  // a number that has the right type but no integer value, such as 20.5. Neither the text "20" is
  // converted to a number nor the number 1 to a boolean.
  for (const Case& c :
       {Case{R"({"isEnabled":true,"stopOnBattery":true})", Kind::keyNotFound},
        Case{R"({"isEnabled":true,"stopBelowPercent":20.5,"stopOnBattery":true})",
             Kind::dataCorrupted},
        Case{R"({"isEnabled":true,"stopBelowPercent":"20","stopOnBattery":true})",
             Kind::typeMismatch},
        Case{R"({"isEnabled":1,"stopBelowPercent":20,"stopOnBattery":true})", Kind::typeMismatch}})
    EXPECT_EQ(
        decodingErrorOf(c.document, [](const JsonValue& v) { BatteryRule::fromJson(v); }).kind(),
        c.kind)
        << c.document;
}

const AwakePolicy kOff = AwakePolicy::off();
// Differs from kTriggerPolicy in all four fields, so a decision that took its policy from the
// wrong source, or mixed the two, cannot compare equal to the expected one.
const AwakePolicy kSessionPolicy{AwakeMode::systemAndDisplay, true, true, false};
const AwakePolicy kTriggerPolicy{AwakeMode::systemOnly, false, false, true};
// Disabled, so rows that use it test the session and trigger steps without interference from the
// battery.
const BatteryRule kNoRule{false, 0, false};
// Stops at any charge once off AC power. The 20 plays no part while stopOnBattery is set, which is
// why rows pair this rule with 90 percent.
const BatteryRule kStopOnBattery{true, 20, true};
const BatteryRule kStopBelow20{true, 20, false};

// Builds a session that began startedAgo seconds before N. With after(60) and startedAgo 60 the
// deadline falls exactly on N; with 59 it falls one second after N.
Session running(SessionEnding ending = SessionEnding::indefinite(), Seconds startedAgo = 10,
                AwakePolicy policy = kSessionPolicy) {
  return Session{policy, ending, N + -startedAgo};
}

struct DecideCase {
  // Also becomes the suffix of the generated test name, so it must be unique within the table and
  // made of ASCII letters, digits or underscores, as GoogleTest requires.
  const char* name;
  std::optional<Session> session;
  bool triggersHold;  // the trigger list is [an all-day window] or empty
  BatteryRule rule;
  SystemSnapshot snapshot;
  bool suppress;
  // Holds the policy, the reason, and whether the triggers are satisfied. The last value is
  // expected to equal triggersHold in each row, even where something other than the triggers
  // decides.
  AwakeDecision expected;
};

// GoogleTest finds this overload through the namespace of DecideCase. Without it, a failing
// parameter would be shown as raw bytes instead of by its name.
void PrintTo(const DecideCase& c, std::ostream* os) {
  *os << c.name;
}

class AwakeDecide : public ::testing::TestWithParam<DecideCase> {};

// The steps are tried in order: battery stop, session, suppression, triggers, idle. A session
// settles the matter whether it is still running or has expired, so the later steps are not
// reached.
TEST_P(AwakeDecide, FirstRowThatHoldsDecides) {
  const DecideCase& c = GetParam();
  // The window from minute 0 to minute 1440 spans the whole day, so it holds at N in the UTC
  // calendar passed below. An empty list is not satisfied under TriggerMatch::any.
  const std::vector<Trigger> triggers =
      c.triggersHold ? std::vector{Trigger::betweenTimes(0, 1440)} : std::vector<Trigger>{};
  EXPECT_EQ(AwakeDecision::decide(c.session, triggers, TriggerMatch::any, kTriggerPolicy, c.rule,
                                  c.snapshot, c.suppress, Calendar::gregorian("UTC").value()),
            c.expected);
}

// Neighbouring rows change one input to show which step wins. A deadline counts as reached when
// now equals it: a session started at N - 60 with after(60) is expired, one started at N - 59
// still runs. An expired session yields kOff even while a trigger holds, so triggers do not take
// over by themselves. Suppression affects triggers alone: a running session ignores it, and with
// no trigger satisfied the reason is idle, because there was nothing to suppress.
INSTANTIATE_TEST_SUITE_P(
    Table, AwakeDecide,
    ::testing::Values(DecideCase{"nothing",
                                 std::nullopt,
                                 false,
                                 kNoRule,
                                 power(true, 80),
                                 false,
                                 {kOff, Reason::idle, false}},
                      DecideCase{"batteryOutranksSession",
                                 running(),
                                 false,
                                 kStopOnBattery,
                                 power(false, 90),
                                 false,
                                 {kOff, Reason::stoppedByBattery, false}},
                      DecideCase{"batteryStillReportsTriggers",
                                 running(),
                                 true,
                                 kStopOnBattery,
                                 power(false, 90),
                                 false,
                                 {kOff, Reason::stoppedByBattery, true}},
                      DecideCase{"sessionOnACWhileLow",
                                 running(),
                                 false,
                                 kStopBelow20,
                                 power(true, 5),
                                 false,
                                 {kSessionPolicy, Reason::manual, false}},
                      DecideCase{"atTheStopPercent",
                                 running(),
                                 false,
                                 kStopBelow20,
                                 power(false, 20),
                                 false,
                                 {kSessionPolicy, Reason::manual, false}},
                      DecideCase{"belowTheStopPercent",
                                 running(),
                                 false,
                                 kStopBelow20,
                                 power(false, 19),
                                 false,
                                 {kOff, Reason::stoppedByBattery, false}},
                      DecideCase{"noReading",
                                 running(),
                                 false,
                                 kStopBelow20,
                                 power(false, std::nullopt),
                                 false,
                                 {kSessionPolicy, Reason::manual, false}},
                      DecideCase{"disabledRule",
                                 running(),
                                 false,
                                 {false, 20, true},
                                 power(false, 0),
                                 false,
                                 {kSessionPolicy, Reason::manual, false}},
                      DecideCase{"sessionAtItsDeadline",
                                 running(SessionEnding::after(60), 60),
                                 false,
                                 kNoRule,
                                 power(true, 80),
                                 false,
                                 {kOff, Reason::expired, false}},
                      DecideCase{"sessionASecondBefore",
                                 running(SessionEnding::after(60), 59),
                                 false,
                                 kNoRule,
                                 power(true, 80),
                                 false,
                                 {kSessionPolicy, Reason::manual, false}},
                      DecideCase{"expiredShadowsTriggers",
                                 running(SessionEnding::until(N + -1)),
                                 true,
                                 kNoRule,
                                 power(true, 80),
                                 false,
                                 {kOff, Reason::expired, true}},
                      DecideCase{"sessionIgnoresSuppression",
                                 running(),
                                 true,
                                 kNoRule,
                                 power(true, 80),
                                 true,
                                 {kSessionPolicy, Reason::manual, true}},
                      DecideCase{"suppressed",
                                 std::nullopt,
                                 true,
                                 kNoRule,
                                 power(true, 80),
                                 true,
                                 {kOff, Reason::suppressed, true}},
                      DecideCase{"suppressedButNotSatisfied",
                                 std::nullopt,
                                 false,
                                 kNoRule,
                                 power(true, 80),
                                 true,
                                 {kOff, Reason::idle, false}},
                      DecideCase{"trigger",
                                 std::nullopt,
                                 true,
                                 kNoRule,
                                 power(true, 80),
                                 false,
                                 {kTriggerPolicy, Reason::trigger, true}},
                      DecideCase{
                          "offSessionPolicyUnchanged",
                          running(SessionEnding::indefinite(), 10,
                                  AwakePolicy{AwakeMode::off, true, false, true}),
                          false,
                          kNoRule,
                          power(true, 80),
                          false,
                          {AwakePolicy{AwakeMode::off, true, false, true}, Reason::manual, false}}),
    [](const ::testing::TestParamInfo<DecideCase>& info) { return std::string(info.param.name); });

// A satisfied trigger is reported as the reason even if its policy has mode off, and the policy is
// passed on whole. Replacing it with AwakePolicy::off() would lose the screensaver flag, which is
// the one flag set here.
TEST(AwakeDecision, TriggerPolicyWithModeOffComesBackUnchanged) {
  const AwakePolicy offButScreensaver{AwakeMode::off, false, false, true};
  const Trigger triggers[] = {Trigger::powerAdapterConnected()};
  const AwakeDecision decision =
      AwakeDecision::decide(std::nullopt, triggers, TriggerMatch::all, offButScreensaver, kNoRule,
                            power(true, 80), false, Calendar::gregorian("UTC").value());
  EXPECT_EQ(decision, (AwakeDecision{offButScreensaver, Reason::trigger, true}));
  // Policy and reason match here, so the inequality rests on the triggers flag alone.
  EXPECT_NE(decision, (AwakeDecision{offButScreensaver, Reason::trigger, false}));
  EXPECT_EQ((std::unordered_set<AwakeDecision>{decision, decision,
                                               AwakeDecision{kOff, Reason::idle, false}}
                 .size()),
            2u);
}

}  // namespace
}  // namespace tarnwick
