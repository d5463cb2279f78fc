// Manual sessions and their endings, the battery rule, and the awake decision that weighs a
// session, the triggers and the battery rule against each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "core/awake/AwakePolicy.hpp"
#include "core/awake/Calendar.hpp"
#include "core/awake/DateCoding.hpp"
#include "core/awake/Trigger.hpp"
#include "core/lid/JsonCoding.hpp"
#include "core/lid/SystemSnapshot.hpp"
#include "core/lid/Time.hpp"

namespace tarnwick {

/// When a manual session ends: never by itself, a duration after its start, or at an instant.
/// Any duration and any instant are accepted; past ones give an ending that has already passed.
class SessionEnding {
 public:
  enum class Kind { indefinite, after, until };

  static SessionEnding indefinite() { return SessionEnding(std::monostate{}); }
  static SessionEnding after(Seconds duration) { return SessionEnding(duration); }
  static SessionEnding until(Instant deadline) { return SessionEnding(deadline); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  /// The duration of an `after` ending.
  std::optional<Seconds> duration() const;
  /// The instant of an `until` ending.
  std::optional<Instant> instant() const;

  /// The instant the ending comes for a session started at `from`: `from` plus the duration,
  /// the `until` instant whatever `from` is, nothing for `indefinite`.
  std::optional<Instant> deadline(Instant from) const;

  /// {"indefinite":{}}, {"after":{"_0":seconds}} or {"until":{"_0":instant}}. Throws
  /// std::invalid_argument for a payload that JSON or the date setting cannot hold (see
  /// encodeDate).
  Json toJson(DateCoding dates = DateCoding::secondsSince2001) const;
  /// Reads the form above: exactly one of the three case keys (others ignored), its value an
  /// object. Throws DecodingError.
  static SessionEnding fromJson(const JsonValue& value,
                                DateCoding dates = DateCoding::secondsSince2001);

  /// Same case and equal payload (numbers compared as numbers).
  friend bool operator==(const SessionEnding&, const SessionEnding&) = default;

 private:
  using Value = std::variant<std::monostate, Seconds, Instant>;
  explicit SessionEnding(Value value) : value_(value) {}

  Value value_;
};

/// A manual session: keeping awake under `policy` from `startedAt` until `ending`.
struct Session {
  AwakePolicy policy;
  SessionEnding ending;
  Instant startedAt;

  /// Seconds from `at` to the deadline, 0 once it is reached or passed; nothing when indefinite.
  std::optional<Seconds> remaining(Instant at) const;
  /// Whether the deadline is reached or passed at `at` (the deadline itself included); an
  /// indefinite session never expires.
  bool hasExpired(Instant at) const;

  /// {"policy":…, "ending":…, "startedAt":…}, instants under `dates`. Throws
  /// std::invalid_argument for a number JSON cannot hold.
  Json toJson(DateCoding dates = DateCoding::secondsSince2001) const;
  /// Reads the form above: all three keys required, others ignored. Throws DecodingError.
  static Session fromJson(const JsonValue& value, DateCoding dates = DateCoding::secondsSince2001);

  friend bool operator==(const Session&, const Session&) = default;
};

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
struct std::hash<tarnwick::SessionEnding> {
  std::size_t operator()(const tarnwick::SessionEnding& ending) const noexcept;
};

template <>
struct std::hash<tarnwick::Session> {
  std::size_t operator()(const tarnwick::Session& session) const noexcept;
};

template <>
struct std::hash<tarnwick::BatteryRule> {
  std::size_t operator()(const tarnwick::BatteryRule& rule) const noexcept;
};

template <>
struct std::hash<tarnwick::AwakeDecision> {
  std::size_t operator()(const tarnwick::AwakeDecision& decision) const noexcept;
};
