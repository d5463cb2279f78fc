// Which notices a step makes, from the states before and after it: one table of transitions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "companion/StepNotices.hpp"
#include "support/CompanionStates.hpp"

namespace tarnwick {
namespace {

using Reason = AwakeDecision::Reason;

// Checks stepNotices as a function of two states, the step's facts, the battery reading and the
// battery rule. The first test builds its expected notices with the same functions that word them,
// so it checks which notice is chosen and not its text. The second test compares the trigger
// sentences with text written out in full. A change of wording therefore shows up only in the
// second, a change in when a notice is made only in the first.
const Instant kNow{std::chrono::seconds(1700000000)};
const Trigger kDisplay = Trigger::externalDisplayConnected();
const Trigger kAdapter = Trigger::powerAdapterConnected();

CompanionState stateOf(Reason reason, std::vector<Trigger> holding = {}) {
  CompanionState state = testing::idleState(kNow);
  state.reason = reason;
  // Only a session or a trigger keeps the computer awake; idle, expired and stopped by the battery
  // do not. Deriving it here keeps the two fields from contradicting each other in the table.
  state.keepingAwake = reason == Reason::manual || reason == Reason::trigger;
  state.holdingTriggers = std::move(holding);
  return state;
}

// A lease is out only while something keeps the computer awake, so the state starts from a manual
// session.
CompanionState leaseOut(LidHelperStatus helper) {
  CompanionState state = stateOf(Reason::manual);
  state.lidLeaseHeld = true;
  state.helper = helper;
  return state;
}

TEST(StepNotices, TellWhatTheStepDidByItself) {
  SystemSnapshot snapshot;
  snapshot.batteryPercent = 9;
  snapshot.now = kNow;
  // The snapshot's 9% lies below this limit of 10, and stopping on battery as such is off, so the
  // charge is the cause the battery notices have to tell.
  const BatteryRule rule{.isEnabled = true, .stopBelowPercent = 10, .stopOnBattery = false};
  struct Case {
    std::string name;
    // Nothing at the first step, when there is no earlier state. A trigger already holding then is
    // told as a start.
    std::optional<CompanionState> before;
    CompanionState after;
    StepFacts facts;
    std::vector<Notice> expected;
  };
  // Several rows differ in one point only. Going from a held trigger to idle tells its end, but by
  // command it tells nothing; a missing helper is told while the lid option is untold and not
  // again after that. When two triggers let go together, the first in the list is the one named,
  // and a second joining one that holds is not told.
  const std::vector<Case> cases{
      {"first step, nothing kept awake", std::nullopt, stateOf(Reason::idle), {}, {}},
      {"a session that ran out",
       stateOf(Reason::manual),
       stateOf(Reason::expired),
       {.ended = Reason::expired},
       {sessionExpiredNotice()}},
      {"a session the battery stopped",
       stateOf(Reason::manual),
       stateOf(Reason::stoppedByBattery),
       {.ended = Reason::stoppedByBattery},
       {batteryStoppedNotice(NoticeKind::sessionEnded, snapshot, rule)}},
      {"a command's session ending tells nothing",
       stateOf(Reason::manual),
       stateOf(Reason::idle),
       {.byCommand = true},
       {}},
      {"a trigger begins",
       stateOf(Reason::idle),
       stateOf(Reason::trigger, {kDisplay, kAdapter}),
       {},
       {triggerStartedNotice({kDisplay, kAdapter})}},
      {"a trigger holding at the first step",
       std::nullopt,
       stateOf(Reason::trigger, {kDisplay}),
       {},
       {triggerStartedNotice({kDisplay})}},
      {"a trigger that keeps holding",
       stateOf(Reason::trigger, {kDisplay}),
       stateOf(Reason::trigger, {kDisplay, kAdapter}),
       {},
       {}},
      {"the first trigger lets go",
       stateOf(Reason::trigger, {kDisplay, kAdapter}),
       stateOf(Reason::idle),
       {},
       {triggerStoppedNotice(kDisplay)}},
      {"the battery stops a trigger",
       stateOf(Reason::trigger, {kDisplay}),
       stateOf(Reason::stoppedByBattery),
       {},
       {batteryStoppedNotice(NoticeKind::trigger, snapshot, rule)}},
      {"switching a trigger off by command",
       stateOf(Reason::trigger, {kDisplay}),
       stateOf(Reason::idle),
       {.byCommand = true},
       {}},
      {"a trigger's end without one that held",
       stateOf(Reason::trigger),
       stateOf(Reason::idle),
       {},
       {}},
      {"a session taking over from a trigger",
       stateOf(Reason::trigger, {kDisplay}),
       stateOf(Reason::manual),
       {},
       {triggerStoppedNotice(kDisplay)}},
      {"the lid option with no helper",
       stateOf(Reason::manual),
       leaseOut(LidHelperStatus::missing),
       {.lidOptionUntold = true},
       {lidOptionNotice(LidHelperStatus::missing)}},
      {"the lid option with a helper not relaying",
       stateOf(Reason::manual),
       leaseOut(LidHelperStatus::installedButNotRelaying),
       {.lidOptionUntold = true},
       {lidOptionNotice(LidHelperStatus::installedButNotRelaying)}},
      {"the lid option told once",
       stateOf(Reason::manual),
       leaseOut(LidHelperStatus::missing),
       {.lidOptionUntold = false},
       {}},
      {"the lid option with a working helper",
       stateOf(Reason::manual),
       leaseOut(LidHelperStatus::working),
       {.lidOptionUntold = true},
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stepNotices(c.before, c.after, c.facts, snapshot, rule), c.expected) << c.name;
}

// Each kind of trigger is told in whole sentences, at its start and at its end.
TEST(StepNotices, EachTriggerIsToldInWholeSentences) {
  struct Case {
    Trigger trigger;
    std::string started;
    std::string stopped;
  };
  // The times are minutes after midnight: 540 / 60 gives 09:00, and 1050 is 17 * 60 + 30, so
  // 17:30. The days 2 and 6 read as Mon and Fri, which puts Sunday at 1.
  const Case cases[] = {
      {Trigger::applicationRunning("zzwaiter"),
       "zzwaiter is running, so this computer stays awake.",
       "zzwaiter is no longer running, so this computer may sleep again."},
      {Trigger::applicationFrontmost("org.example.Player"),
       "org.example.Player is in front, so this computer stays awake.",
       "org.example.Player is no longer in front, so this computer may sleep again."},
      {kDisplay, "An external display is connected, so this computer stays awake.",
       "No external display is connected any more, so this computer may sleep again."},
      {Trigger::volumeMounted("Backup"),
       "The volume Backup is mounted, so this computer stays awake.",
       "The volume Backup is no longer mounted, so this computer may sleep again."},
      {kAdapter, "The power adapter is connected, so this computer stays awake.",
       "The power adapter is no longer connected, so this computer may sleep again."},
      {Trigger::batteryAtLeast(80),
       "The battery is charged to at least 80%, so this computer stays awake.",
       "The battery is charged to less than 80%, so this computer may sleep again."},
      {Trigger::betweenTimes(540, 1050, {2, 6}),
       "It is between 09:00 and 17:30 on Mon, Fri, so this computer stays awake.",
       "It is no longer between 09:00 and 17:30 on Mon, Fri, so this computer may sleep "
       "again."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(triggerStartedNotice({c.trigger}).body, c.started);
    EXPECT_EQ(triggerStoppedNotice(c.trigger).body, c.stopped);
  }
  // With several triggers the first is told in words and the rest are counted: two give "1 more
  // trigger", three give "2 more triggers", so both the singular and the plural are covered. The
  // order of the list decides which one is named.
  EXPECT_EQ(triggerStartedNotice({kDisplay, kAdapter}).body,
            "An external display is connected (and 1 more trigger), so this computer stays awake.");
  EXPECT_EQ(triggerStartedNotice({kAdapter, kDisplay, Trigger::batteryAtLeast(5)}).body,
            "The power adapter is connected (and 2 more triggers), so this computer stays awake.");
}

}  // namespace
}  // namespace tarnwick
