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

const Instant kNow{std::chrono::seconds(1700000000)};
const Trigger kDisplay = Trigger::externalDisplayConnected();
const Trigger kAdapter = Trigger::powerAdapterConnected();

CompanionState stateOf(Reason reason, std::vector<Trigger> holding = {}) {
  CompanionState state = testing::idleState(kNow);
  state.reason = reason;
  state.keepingAwake = reason == Reason::manual || reason == Reason::trigger;
  state.holdingTriggers = std::move(holding);
  return state;
}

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
  const BatteryRule rule{.isEnabled = true, .stopBelowPercent = 10, .stopOnBattery = false};
  struct Case {
    std::string name;
    std::optional<CompanionState> before;
    CompanionState after;
    StepFacts facts;
    std::vector<Notice> expected;
  };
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

}  // namespace
}  // namespace tarnwick
