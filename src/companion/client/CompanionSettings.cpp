// The companion's settings in the core's JSON forms.
#include "companion/client/CompanionSettings.hpp"

#include <algorithm>
#include <cstddef>

namespace tarnwick {
namespace {

/// `value` with every member of `defaults` it lacks, objects in both filled member by member;
/// anything but an object is kept as it is, for the decoder to refuse.
Json withDefaults(const Json& value, const Json& defaults) {
  if (!value.is_object()) return value;
  Json filled = value;
  for (const auto& [key, fallback] : defaults.items()) {
    const auto own = filled.find(key);
    if (own == filled.end())
      filled[key] = fallback;
    else if (own->is_object() && fallback.is_object())
      *own = withDefaults(*own, fallback);
  }
  return filled;
}

/// "line 3, column 7" for the byte at `offset` (from 0) of `text`.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column =
      1 + (lineStart == std::string_view::npos ? before.size() : before.size() - lineStart - 1);
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

CompanionSettings CompanionSettings::defaults() {
  return CompanionSettings{
      .policy = AwakePolicy{AwakeMode::systemAndDisplay, false, false, false},
      .batteryRule = BatteryRule{.isEnabled = true, .stopBelowPercent = 10, .stopOnBattery = false},
      .triggers = {},
      .triggerMatch = TriggerMatch::any,
      .keepAwakeWithLidClosed = false,
      .lease = LeaseConditions{.minimumBatteryPercent = 10, .requiresPowerAdapter = false},
      .showNotifications = true,
  };
}

Json CompanionSettings::toJson() const {
  Json triggerList = Json::array();
  for (const Trigger& trigger : triggers) triggerList.push_back(trigger.toJson());
  return Json{
      {"policy", policy.toJson()},
      {"batteryRule", batteryRule.toJson()},
      {"triggers", std::move(triggerList)},
      {"triggerMatch", tarnwick::toJson(triggerMatch)},
      {"keepAwakeWithLidClosed", keepAwakeWithLidClosed},
      {"lease", Json{{"minimumBatteryPercent", lease.minimumBatteryPercent},
                     {"requiresPowerAdapter", lease.requiresPowerAdapter}}},
      {"showNotifications", showNotifications},
  };
}

CompanionSettings CompanionSettings::fromJson(const JsonValue& given,
                                              const CompanionSettings& missing) {
  given.requireObject();
  const Json filled = withDefaults(given.json(), missing.toJson());
  const JsonValue value(filled);
  const JsonValue list = value.member("triggers");
  std::vector<Trigger> triggers;
  const std::size_t count = list.size();
  triggers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) triggers.push_back(Trigger::fromJson(list.element(i)));
  const JsonValue lease = value.member("lease");
  return CompanionSettings{
      .policy = AwakePolicy::fromJson(value.member("policy")),
      .batteryRule = BatteryRule::fromJson(value.member("batteryRule")),
      .triggers = std::move(triggers),
      .triggerMatch = decodeRawValue<TriggerMatch>(value.member("triggerMatch")),
      .keepAwakeWithLidClosed = value.member("keepAwakeWithLidClosed").boolean(),
      .lease =
          LeaseConditions{.minimumBatteryPercent = lease.member("minimumBatteryPercent").integer(),
                          .requiresPowerAdapter = lease.member("requiresPowerAdapter").boolean()},
      .showNotifications = value.member("showNotifications").boolean(),
  };
}

CompanionSettings settingsFromDocument(std::string_view text, const CompanionSettings& missing) {
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // The library's message reads "[json.exception.parse_error.101] parse error at line 1,
    // column 2: syntax error while parsing …": only its last part is kept.
    std::string what = error.what();
    if (const std::size_t syntax = what.find("syntax error"); syntax != std::string::npos)
      what = what.substr(syntax);
    // The byte the parser stopped at, counted from 1; 0 before the first.
    const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        lineAndColumn(text, at) + ": not valid JSON (" + what + ")");
  }
  return CompanionSettings::fromJson(JsonValue(json), missing);
}

std::string describeDecodingError(const DecodingError& error) {
  std::string where;
  for (const std::string& step : error.codingPath()) {
    if (!where.empty()) where += '.';
    where += step;
  }
  // A syntax error's description starts with its line and column, which say where already.
  if (where.empty() && error.description().starts_with("line ")) return error.description();
  return (where.empty() ? std::string("the document") : where) + ": " + error.description();
}

}  // namespace tarnwick
