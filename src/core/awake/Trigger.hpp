// Triggers: conditions on the machine's state that keep it awake without a manual session, and
// how a list of them is matched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/awake/Calendar.hpp"
#include "core/awake/SystemSnapshot.hpp"
#include "core/base/JsonCoding.hpp"
#include "core/base/RawValue.hpp"

namespace tarnwick {

/// Whether any or all of a list of triggers must hold.
enum class TriggerMatch { any, all };

/// One condition on a snapshot. Texts compare by canonical equivalence and case-sensitively;
/// numbers are used as stored, never clamped or reduced.
class Trigger {
 public:
  struct ApplicationRunning {
    std::string bundleIdentifier;
  };
  struct ApplicationFrontmost {
    std::string bundleIdentifier;
  };
  struct ExternalDisplayConnected {};
  struct VolumeMounted {
    std::string name;
  };
  struct PowerAdapterConnected {};
  struct BatteryAtLeast {
    std::int64_t percent;
  };
  /// Minutes after local midnight (9:00 is 540); the window runs past midnight when the end is
  /// below the start. Weekdays are the calendar's numbers (1 = Sunday); none means every day.
  struct BetweenTimes {
    std::int64_t startMinute;
    std::int64_t endMinute;
    std::set<std::int64_t> weekdays;
  };

  /// The cases in declared order; a case's index is its number.
  using Case = std::variant<ApplicationRunning, ApplicationFrontmost, ExternalDisplayConnected,
                            VolumeMounted, PowerAdapterConnected, BatteryAtLeast, BetweenTimes>;

  static Trigger applicationRunning(std::string bundleIdentifier) {
    return Trigger(ApplicationRunning{std::move(bundleIdentifier)});
  }
  static Trigger applicationFrontmost(std::string bundleIdentifier) {
    return Trigger(ApplicationFrontmost{std::move(bundleIdentifier)});
  }
  static Trigger externalDisplayConnected() { return Trigger(ExternalDisplayConnected{}); }
  static Trigger volumeMounted(std::string name) { return Trigger(VolumeMounted{std::move(name)}); }
  static Trigger powerAdapterConnected() { return Trigger(PowerAdapterConnected{}); }
  static Trigger batteryAtLeast(std::int64_t percent) { return Trigger(BatteryAtLeast{percent}); }
  static Trigger betweenTimes(std::int64_t startMinute, std::int64_t endMinute,
                              std::set<std::int64_t> weekdays = {}) {
    return Trigger(BetweenTimes{startMinute, endMinute, std::move(weekdays)});
  }

  const Case& value() const { return value_; }
  /// The case's name, which is also its JSON key.
  std::string_view name() const;

  /// Whether the condition holds for `snapshot`; local time is read in `calendar`'s zone.
  bool isSatisfied(const SystemSnapshot& snapshot, const Calendar& calendar) const;

  /// Conditions that are not offered, each with the reason.
  static constexpr std::array<std::string_view, 3> unavailableInSandbox{
      "background process running: the sandbox lists GUI applications only",
      "Wi-Fi network name: CoreWLAN returns nothing under the sandbox, and even outside it the "
      "name is redacted without Location Services",
      "VPN, DNS server or IP address: not readable without further entitlements",
  };

  /// An object with one member named after the case, holding the payload fields by name.
  Json toJson() const;
  /// Reads the form above: exactly one recognised case member (others ignored), its value an
  /// object, the payload fields required and typed. Throws DecodingError.
  static Trigger fromJson(const JsonValue& value);

  /// Same case and equal payload; weekdays as sets, texts by canonical equivalence.
  friend bool operator==(const Trigger& a, const Trigger& b);

 private:
  explicit Trigger(Case value) : value_(std::move(value)) {}

  /// isSatisfied, reading the calendar at most once into `local` for a whole list of triggers.
  bool isSatisfied(const SystemSnapshot& snapshot, const Calendar& calendar,
                   std::optional<Calendar::Components>& local) const;
  friend bool evaluate(TriggerMatch match, std::span<const Trigger> triggers,
                       const SystemSnapshot& snapshot, const Calendar& calendar);

  Case value_;
};

template <>
struct RawValues<TriggerMatch> {
  static constexpr std::string_view typeName = "TriggerMatch";
  static constexpr std::array<std::pair<TriggerMatch, std::string_view>, 2> table{{
      {TriggerMatch::any, "any"},
      {TriggerMatch::all, "all"},
  }};
};

inline Json toJson(TriggerMatch match) {
  return std::string(rawValue(match));
}

/// Whether `triggers` hold under `match`, judged in list order and stopping at the first
/// decisive trigger. An empty list never holds, under `all` as under `any`.
bool evaluate(TriggerMatch match, std::span<const Trigger> triggers, const SystemSnapshot& snapshot,
              const Calendar& calendar);

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::Trigger> {
  std::size_t operator()(const tarnwick::Trigger& trigger) const noexcept;
};
