// The companion's messages in JSON.
#include "companion/client/CompanionWire.hpp"

#include <utility>

#include "core/awake/DateCoding.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// Turns the companion's commands, runs and state into JSON and back. The two payload readers,
// `commandFromJson` and `runFromJson`, parse text themselves and answer a DecodingError with
// nothing, while the `fromJson` members work on an already parsed value and let the error reach
// their caller. A run is written as an activation with one more member, so `runFromJson` leaves
// the command and its ending to `commandFromJson`. Sessions, endings and the state's `now` go
// through `kDates` in both directions, so changing it changes the format for writer and reader
// alike.
constexpr DateCoding kDates = DateCoding::secondsSince1970;

}  // namespace

std::string commandToJson(const URLCommand& command) {
  Json json{{"command", rawValue(command.kind())}};
  // The member is left out, not written as null, when the command has no ending.
  if (command.sessionEnding()) json["ending"] = command.sessionEnding()->toJson(kDates);
  return json.dump();
}

std::optional<URLCommand> commandFromJson(std::string_view payload) {
  try {
    const Json json = parseJson(payload);
    const JsonValue value(json);
    // The switch needs a case for each kind: one added without it would fall through to the empty
    // result at the end.
    switch (decodeRawValue<URLCommand::Kind>(value.member("command"))) {
      case URLCommand::Kind::activate:
        // Only an activation reads "ending", so a toggle that happens to carry one still decodes.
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
  // Reached after a DecodingError, so the caller learns that the payload was not usable but not
  // why. Other exceptions are not caught here.
  return std::nullopt;
}

std::string runToJson(const RunStart& run) {
  // The kind is fixed, because a run is always an activation. The top level keeps the shape
  // `commandToJson` gives one.
  Json json{{"command", rawValue(URLCommand::Kind::activate)},
            {"ending", run.ending.toJson(kDates)},
            {"run", {{"command", run.command}, {"pid", run.pid}}}};
  return json.dump();
}

std::optional<RunStart> runFromJson(std::string_view payload) {
  // The payload is parsed twice: here for the command and its ending, and again below for "run",
  // which `commandFromJson` does not look at.
  const std::optional<URLCommand> command = commandFromJson(payload);
  // Must come before the ending is dereferenced below, since other kinds carry none.
  if (!command || command->kind() != URLCommand::Kind::activate) return std::nullopt;
  RunStart run{*command->sessionEnding(), {}, 0};
  try {
    const Json json = parseJson(payload);
    const JsonValue value(json);
    // A plain activation stops here, with an empty command line and pid 0.
    if (!value.has("run")) return run;
    const JsonValue words = value.member("run").member("command");
    for (std::size_t i = 0, n = words.size(); i < n; ++i)
      run.command.push_back(words.element(i).text());
    run.pid = value.member("run").member("pid").integer();
  } catch (const DecodingError&) {
    // Words already collected are dropped with the rest: a run is returned whole or not at all.
    return std::nullopt;
  }
  return run;
}

Json RunHold::toJson() const {
  return {{"command", command}, {"pid", pid}, {"session", session.toJson(kDates)}};
}

RunHold RunHold::fromJson(const JsonValue& value) {
  const JsonValue words = value.member("command");
  // The command line starts empty and is filled below, once the pid and the session have decoded.
  RunHold hold{
      {}, value.member("pid").integer(), Session::fromJson(value.member("session"), kDates)};
  for (std::size_t i = 0, n = words.size(); i < n; ++i)
    hold.command.push_back(words.element(i).text());
  return hold;
}

std::string commandLineText(const std::vector<std::string>& command) {
  constexpr std::size_t kLongest = 100;
  std::string line;
  // Words are not quoted, so {"a b"} and {"a", "b"} both read "a b". The space depends on the line
  // so far, so empty words at the front leave no leading spaces.
  for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
  if (line.size() > kLongest) {
    // Cut at a character's start, so that no UTF-8 sequence is left half.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // With a two-byte character at bytes 99 and 100, the cut steps back from 100 to 99 and drops
    // it whole. The ellipsis comes on top of the hundred bytes.
    line = line.substr(0, cut) + "…";
  }
  // Escaping comes after the cut, so no escape is split, though the result can grow past the
  // limit.
  return escapeLogText(line);
}

Json DesktopHold::toJson() const {
  // A missing refusal is written as null, which `CompanionState::fromJson` tests for when it reads
  // this object.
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
  // Kept as a JsonValue beside its text, so that a bad outcome is reported through the value it
  // came from.
  const JsonValue doneValue = value.member("done");
  std::string done = doneValue.text();
  // The outcomes are plain text with no table behind them, so a new one must be added here too, or
  // states that carry it no longer decode.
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
  // Unset optionals become null members, so their keys are present either way.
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
  Json runList = Json::array();
  for (const RunHold& run : runs) runList.push_back(run.toJson());
  json["runs"] = std::move(runList);
  Json unheldList = Json::array();
  // UnheldPart has no coding of its own: these two keys must match those read in `fromJson`.
  for (const UnheldPart& part : unheld)
    unheldList.push_back({{"part", part.part}, {"why", part.why}});
  json["unheld"] = std::move(unheldList);
  return json;
}

CompanionState CompanionState::fromJson(const JsonValue& value) {
  // Members that may be null are fetched as values first, so that null can be told from content
  // before decoding.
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
  std::vector<RunHold> runs;
  std::vector<UnheldPart> unheld;
  // A service of an earlier version sends neither.
  if (value.has("runs")) {
    const JsonValue runList = value.member("runs");
    for (std::size_t i = 0, n = runList.size(); i < n; ++i)
      runs.push_back(RunHold::fromJson(runList.element(i)));
  }
  // Tested apart from "runs", so either may come alone. Without this list, `wanted()` comes down
  // to `keepingAwake`.
  if (value.has("unheld")) {
    const JsonValue unheldList = value.member("unheld");
    for (std::size_t i = 0, n = unheldList.size(); i < n; ++i)
      unheld.push_back({unheldList.element(i).member("part").text(),
                        unheldList.element(i).member("why").text()});
  }
  // Designated initializers must follow the members' declaration order in CompanionState. One
  // member that fails to decode throws away the whole state.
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
      .runs = std::move(runs),
      .unheld = std::move(unheld),
      .lid = LidHandling::fromJson(value.member("lid")),
  };
}

}  // namespace tarnwick
