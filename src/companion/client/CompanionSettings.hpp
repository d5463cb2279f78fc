// The companion's settings: what it holds awake, when the battery stops it, its triggers, and
// whether and on what power conditions it keeps the machine awake with the lid closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/awake/AwakeDecision.hpp"
#include "core/awake/AwakePolicy.hpp"
#include "core/awake/Trigger.hpp"
#include "core/base/JsonCoding.hpp"

namespace tarnwick {

/// The most bytes a settings document may hold, in the file and in a settings write: well within
/// one frame of the service's socket, so that the answer carrying the settings is always sent.
inline constexpr std::size_t kMaximumSettingsLength = std::size_t{32} * 1024;

/// The power conditions written into every lid lease.
struct LeaseConditions {
  std::int64_t minimumBatteryPercent;
  bool requiresPowerAdapter;

  friend bool operator==(const LeaseConditions&, const LeaseConditions&) = default;
};

/// Everything the user sets. A manual session holds `policy` with its mode as a session choice;
/// satisfied triggers hold `policy` as it is.
struct CompanionSettings {
  AwakePolicy policy;
  BatteryRule batteryRule;
  std::vector<Trigger> triggers;
  TriggerMatch triggerMatch;
  /// Keep awake with the lid closed while a manual session runs.
  bool keepAwakeWithLidClosed;
  LeaseConditions lease;
  /// Tell the person, through the desktop's notifications, when a session ends by itself, a
  /// trigger starts or stops keeping awake, or the lid option cannot act.
  bool showNotifications;

  /// System and display awake, stop on battery below 10 %, no triggers, the lid left alone,
  /// notifications shown.
  static CompanionSettings defaults();

  /// {"policy":…, "batteryRule":…, "triggers":[…], "triggerMatch":"any", "keepAwakeWithLidClosed":
  /// false, "lease":{"minimumBatteryPercent":…, "requiresPowerAdapter":…}, "showNotifications":
  /// true}, each value in the core's JSON form.
  Json toJson() const;
  /// Reads the form above, others ignored. A member missing takes its value from `missing`, in
  /// the objects "policy", "batteryRule" and "lease" too; a trigger is read whole. Throws
  /// DecodingError.
  static CompanionSettings fromJson(const JsonValue& value,
                                    const CompanionSettings& missing = defaults());

  friend bool operator==(const CompanionSettings&, const CompanionSettings&) = default;
};

/// Reads a settings document as fromJson() does. Throws DecodingError; for text that is not JSON,
/// its description names the line and the column (counted in bytes, from 1) where it goes wrong:
/// "line 3, column 7: not valid JSON (…)".
CompanionSettings settingsFromDocument(
    std::string_view text, const CompanionSettings& missing = CompanionSettings::defaults());

/// A decoding error as one line: where in the document (the coding path joined with ".", or "the
/// document") and what is wrong.
std::string describeDecodingError(const DecodingError& error);

}  // namespace tarnwick
