// The companion's settings in the core's JSON forms.
#include "companion/client/CompanionSettings.hpp"

namespace tarnwick {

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

CompanionSettings CompanionSettings::fromJson(const JsonValue& value) {
  value.requireObject();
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
      .showNotifications =
          !value.has("showNotifications") || value.member("showNotifications").boolean(),
  };
}

std::string describeDecodingError(const DecodingError& error) {
  std::string where;
  for (const std::string& step : error.codingPath()) {
    if (!where.empty()) where += '.';
    where += step;
  }
  return (where.empty() ? std::string("the document") : where) + ": " + error.description();
}

}  // namespace tarnwick
