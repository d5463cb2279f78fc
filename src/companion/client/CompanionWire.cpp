// The companion's messages in JSON.
#include "companion/client/CompanionWire.hpp"

#include <utility>

#include "core/awake/DateCoding.hpp"

namespace tarnwick {
namespace {

constexpr DateCoding kDates = DateCoding::secondsSince1970;

}  // namespace

std::string commandToJson(const URLCommand& command) {
  Json json{{"command", rawValue(command.kind())}};
  if (command.sessionEnding()) json["ending"] = command.sessionEnding()->toJson(kDates);
  return json.dump();
}

std::optional<URLCommand> commandFromJson(std::string_view payload) {
  try {
    const Json json = parseJson(payload);
    const JsonValue value(json);
    switch (decodeRawValue<URLCommand::Kind>(value.member("command"))) {
      case URLCommand::Kind::activate:
        return URLCommand::activate(SessionEnding::fromJson(value.member("ending"), kDates));
      case URLCommand::Kind::deactivate:
        return URLCommand::deactivate();
      case URLCommand::Kind::toggle:
        return URLCommand::toggle();
      case URLCommand::Kind::status:
        return URLCommand::status();
    }
  } catch (const DecodingError&) {
  }
  return std::nullopt;
}

Json DesktopHold::toJson() const {
  return {{"kinds", kinds}, {"holder", holder}, {"refusal", refusal ? Json(*refusal) : Json()}};
}

Json LidHandling::toJson() const {
  return {{"actor", actor},
          {"holder", holder},
          {"done", done},
          {"problem", problem ? Json(*problem) : Json()}};
}

LidHandling LidHandling::fromJson(const JsonValue& value) {
  const JsonValue problemValue = value.member("problem");
  const JsonValue doneValue = value.member("done");
  std::string done = doneValue.text();
  if (done != "none" && done != "notNeeded" && done != "leftAlone" && done != "notChanged")
    doneValue.fail(DecodingError::Kind::dataCorrupted, "no such outcome: " + done);
  return {.actor = value.member("actor").text(),
          .holder = value.member("holder").text(),
          .done = std::move(done),
          .problem = problemValue.json().is_null()
                         ? std::nullopt
                         : std::optional<std::string>(problemValue.text())};
}

Json CompanionState::toJson() const {
  Json holdingJson = Json::array();
  for (const Trigger& trigger : holdingTriggers) holdingJson.push_back(trigger.toJson());
  Json json{
      {"now", encodeDate(now, kDates)},
      {"keepingAwake", keepingAwake},
      {"reason", rawValue(reason)},
      {"policy", policy.toJson()},
      {"session", session ? session->toJson(kDates) : Json()},
      {"holdingTriggers", holdingJson},
      {"triggersSuppressed", triggersSuppressed},
      {"lastEnding", lastEnding ? Json(rawValue(*lastEnding)) : Json()},
      {"inhibitors", inhibitors},
      {"lidLeaseHeld", lidLeaseHeld},
      {"helper", rawValue(helper.value())},
      {"settingsProblem", settingsProblem ? Json(*settingsProblem) : Json()},
      {"desktop", desktop.toJson()},
      {"lid", lid.toJson()},
  };
  return json;
}

CompanionState CompanionState::fromJson(const JsonValue& value) {
  const JsonValue sessionValue = value.member("session");
  const JsonValue endingValue = value.member("lastEnding");
  const JsonValue problemValue = value.member("settingsProblem");
  const JsonValue inhibitorList = value.member("inhibitors");
  const JsonValue holdingList = value.member("holdingTriggers");
  std::vector<Trigger> holding;
  for (std::size_t i = 0, n = holdingList.size(); i < n; ++i)
    holding.push_back(Trigger::fromJson(holdingList.element(i)));
  std::vector<std::string> inhibitors;
  for (std::size_t i = 0, n = inhibitorList.size(); i < n; ++i)
    inhibitors.push_back(inhibitorList.element(i).text());
  const JsonValue desktopValue = value.member("desktop");
  const JsonValue desktopKinds = desktopValue.member("kinds");
  const JsonValue desktopRefusal = desktopValue.member("refusal");
  DesktopHold desktop{.kinds = {},
                      .holder = desktopValue.member("holder").text(),
                      .refusal = desktopRefusal.json().is_null()
                                     ? std::nullopt
                                     : std::optional<std::string>(desktopRefusal.text())};
  for (std::size_t i = 0, n = desktopKinds.size(); i < n; ++i)
    desktop.kinds.push_back(desktopKinds.element(i).text());
  return CompanionState{
      .now = decodeDate(value.member("now"), kDates),
      .keepingAwake = value.member("keepingAwake").boolean(),
      .reason = decodeRawValue<AwakeDecision::Reason>(value.member("reason")),
      .policy = AwakePolicy::fromJson(value.member("policy")),
      .session = sessionValue.json().is_null()
                     ? std::nullopt
                     : std::optional<Session>(Session::fromJson(sessionValue, kDates)),
      .holdingTriggers = std::move(holding),
      .triggersSuppressed = value.member("triggersSuppressed").boolean(),
      .lastEnding = endingValue.json().is_null()
                        ? std::nullopt
                        : std::optional<AwakeDecision::Reason>(
                              decodeRawValue<AwakeDecision::Reason>(endingValue)),
      .inhibitors = std::move(inhibitors),
      .lidLeaseHeld = value.member("lidLeaseHeld").boolean(),
      .helper = decodeRawValue<LidHelperStatus::Value>(value.member("helper")),
      .settingsProblem = problemValue.json().is_null()
                             ? std::nullopt
                             : std::optional<std::string>(problemValue.text()),
      .desktop = std::move(desktop),
      .lid = LidHandling::fromJson(value.member("lid")),
  };
}

}  // namespace tarnwick
