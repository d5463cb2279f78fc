// The notices of a step, from the states before and after it.
#include "companion/StepNotices.hpp"

namespace tarnwick {

// Compares the state before a step with the one after it and collects notices in a fixed order:
// the session's end, a trigger's start or stop, then the lid option. It keeps nothing between
// calls, so what earlier steps told has to come in through facts.
std::vector<Notice> stepNotices(const std::optional<CompanionState>& before,
                                const CompanionState& after, const StepFacts& facts,
                                const SystemSnapshot& snapshot, const BatteryRule& rule) {
  using Reason = AwakeDecision::Reason;
  std::vector<Notice> notices;
  // With no earlier state the reason counts as idle, so a first step that already finds a trigger
  // holding gives the started notice.
  const Reason was = before ? before->reason : Reason::idle;
  if (facts.ended == Reason::expired) notices.push_back(sessionExpiredNotice());
  if (facts.ended == Reason::stoppedByBattery)
    notices.push_back(batteryStoppedNotice(NoticeKind::sessionEnded, snapshot, rule));
  if (after.reason == Reason::trigger && was != Reason::trigger) {
    notices.push_back(triggerStartedNotice(after.holdingTriggers));
  } else if (was == Reason::trigger && after.reason != Reason::trigger && !facts.byCommand &&
             !before->holdingTriggers.empty()) {
    // A previous reason of trigger means before has a value, and front() needs the non-empty check
    // above.
    notices.push_back(after.reason == Reason::stoppedByBattery
                          ? batteryStoppedNotice(NoticeKind::trigger, snapshot, rule)
                          : triggerStoppedNotice(before->holdingTriggers.front()));
  }
  const bool helperFails = after.helper == LidHelperStatus::missing ||
                           after.helper == LidHelperStatus::installedButNotRelaying;
  if (after.lidLeaseHeld && helperFails && facts.lidOptionUntold)
    notices.push_back(lidOptionNotice(after.helper));
  return notices;
}

}  // namespace tarnwick
