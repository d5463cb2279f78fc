// The awake decision: which policy to hold now, weighing a manual session, the triggers and the
// user's battery rule against each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/awake/AwakePolicy.hpp"
#include "core/awake/Calendar.hpp"
#include "core/awake/Session.hpp"
#include "core/awake/SystemSnapshot.hpp"
#include "core/awake/Trigger.hpp"
#include "core/base/JsonCoding.hpp"

namespace tarnwick {

/// The user's rule for stopping on battery.
struct BatteryRule {
  bool isEnabled;
  /// Stop on battery when the charge is below this many percent (any integer).
  std::int64_t stopBelowPercent;
  /// Stop as soon as the machine is not on AC power.
  bool stopOnBattery;

  /// Whether the rule stops keeping awake: never when disabled or on AC power; on battery when
  /// `stopOnBattery` is set or the charge is known and below `stopBelowPercent` (equal does not
  /// stop).
  bool shouldStop(const SystemSnapshot& snapshot) const;

  /// {"isEnabled":…, "stopBelowPercent":…, "stopOnBattery":…}.
  Json toJson() const;
  /// Reads the form above: all three keys required, others ignored. Throws DecodingError.
  static BatteryRule fromJson(const JsonValue& value);

  friend bool operator==(const BatteryRule&, const BatteryRule&) = default;
};

/// Which policy to hold now, and why.
struct AwakeDecision {
  enum class Reason { idle, manual, trigger, stoppedByBattery, expired, suppressed };

  AwakePolicy policy;
  Reason reason;
  /// The result of evaluating the triggers, whatever the outcome.
  bool triggersSatisfied;

  /// Evaluates the triggers first, on every call, then returns at the first that holds: the
  /// battery rule stops (off policy); a session that has expired (off policy) or not (its
  /// policy); without a session, triggers not satisfied (off), suppressed (off), or satisfied
  /// (`triggerPolicy`). Policies come back unchanged. `calendar` serves only the triggers.
  static AwakeDecision decide(const std::optional<Session>& session,
                              std::span<const Trigger> triggers, TriggerMatch match,
                              const AwakePolicy& triggerPolicy, const BatteryRule& batteryRule,
                              const SystemSnapshot& snapshot, bool suppressTriggers,
                              const Calendar& calendar);

  friend bool operator==(const AwakeDecision&, const AwakeDecision&) = default;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::BatteryRule> {
  std::size_t operator()(const tarnwick::BatteryRule& rule) const noexcept;
};

template <>
struct std::hash<tarnwick::AwakeDecision> {
  std::size_t operator()(const tarnwick::AwakeDecision& decision) const noexcept;
};
