// The battery rule, its JSON form, and the awake decision.
#include "core/awake/AwakeDecision.hpp"

#include "core/base/HashCombine.hpp"

namespace tarnwick {

// Decides whether the computer is kept awake, and why, from one snapshot. decide applies a fixed
// precedence: the battery rule, then a session, then the triggers, and the first that settles the
// matter returns. It keeps no state and changes nothing, so equal inputs are judged alike as long
// as the triggers are. The JSON and hash code cover the rule's three fields and must follow any
// field added.
bool BatteryRule::shouldStop(const SystemSnapshot& snapshot) const {
  if (!isEnabled) return false;
  if (stopOnBattery && !snapshot.onACPower) return true;
  // With no known charge there is nothing to compare, so only stopOnBattery can stop such a
  // machine.
  if (!snapshot.batteryPercent) return false;
  // The comparison is strict: with a limit of 20, a machine on battery stops at 19 percent but not
  // at 20. On AC power the charge does not matter.
  return !snapshot.onACPower && *snapshot.batteryPercent < stopBelowPercent;
}

Json BatteryRule::toJson() const {
  return Json{{"isEnabled", isEnabled},
              {"stopBelowPercent", stopBelowPercent},
              {"stopOnBattery", stopOnBattery}};
}

BatteryRule BatteryRule::fromJson(const JsonValue& value) {
  return BatteryRule{value.member("isEnabled").boolean(),
                     value.member("stopBelowPercent").integer(),
                     value.member("stopOnBattery").boolean()};
}

AwakeDecision AwakeDecision::decide(const std::optional<Session>& session,
                                    std::span<const Trigger> triggers, TriggerMatch match,
                                    const AwakePolicy& triggerPolicy,
                                    const BatteryRule& batteryRule, const SystemSnapshot& snapshot,
                                    bool suppressTriggers, const Calendar& calendar) {
  // Evaluated before the precedence checks so that every decision reports it, even one made by the
  // battery rule or a session.
  const bool satisfied = evaluate(match, triggers, snapshot, calendar);
  const auto decision = [satisfied](const AwakePolicy& policy, Reason reason) {
    return AwakeDecision{policy, reason, satisfied};
  };
  if (batteryRule.shouldStop(snapshot))
    return decision(AwakePolicy::off(), Reason::stoppedByBattery);
  if (session) {
    // A session shadows the triggers until the caller clears it, expired or not.
    if (session->hasExpired(snapshot.now)) return decision(AwakePolicy::off(), Reason::expired);
    return decision(session->policy, Reason::manual);
  }
  if (!satisfied) return decision(AwakePolicy::off(), Reason::idle);
  // Tested after idle, so suppressed is reported only when the triggers would otherwise have kept
  // the machine awake.
  if (suppressTriggers) return decision(AwakePolicy::off(), Reason::suppressed);
  return decision(triggerPolicy, Reason::trigger);
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::BatteryRule>::operator()(
    const tarnwick::BatteryRule& rule) const noexcept {
  std::size_t seed = std::hash<bool>{}(rule.isEnabled);
  tarnwick::hashCombine(seed, rule.stopBelowPercent);
  tarnwick::hashCombine(seed, rule.stopOnBattery);
  return seed;
}

std::size_t std::hash<tarnwick::AwakeDecision>::operator()(
    const tarnwick::AwakeDecision& decision) const noexcept {
  std::size_t seed = std::hash<tarnwick::AwakePolicy>{}(decision.policy);
  tarnwick::hashCombine(seed, decision.reason);
  tarnwick::hashCombine(seed, decision.triggersSatisfied);
  return seed;
}
