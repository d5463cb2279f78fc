// The companion's messages in JSON, and the state as a person reads it.
#include "companion/CompanionWire.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/awake/DateCoding.hpp"
#include "core/lid/RawValue.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// This table serves both directions: reasonName writes from it and caseIn reads with it, so
// renaming an entry changes the message format. The count must match the rows, since a surplus
// element would hold the zero enum value with an empty name, and caseIn would accept "" for it.
constexpr std::array<std::pair<AwakeDecision::Reason, std::string_view>, 6> kReasons{{
    {AwakeDecision::Reason::idle, "idle"},
    {AwakeDecision::Reason::manual, "manual"},
    {AwakeDecision::Reason::trigger, "trigger"},
    {AwakeDecision::Reason::stoppedByBattery, "stoppedByBattery"},
    {AwakeDecision::Reason::expired, "expired"},
    {AwakeDecision::Reason::suppressed, "suppressed"},
}};

// The names here go into messages and also into the text for a person, through helperStatusName.
constexpr std::array<std::pair<LidHelperStatus::Value, std::string_view>, 3> kHelperStatuses{{
    {LidHelperStatus::missing, "missing"},
    {LidHelperStatus::installedButNotRelaying, "installedButNotRelaying"},
    {LidHelperStatus::working, "working"},
}};

// Each kind listed here needs a case in commandFromJson's switch, since caseIn can return any of
// them.
constexpr std::array<std::pair<URLCommand::Kind, std::string_view>, 4> kCommands{{
    {URLCommand::Kind::activate, "activate"},
    {URLCommand::Kind::deactivate, "deactivate"},
    {URLCommand::Kind::toggle, "toggle"},
    {URLCommand::Kind::status, "status"},
}};

// A value without a row yields an empty view, not an error, and caseIn would refuse that empty
// name on the way back. The views point at string literals, so callers may keep them.
template <class E, std::size_t N>
std::string_view nameIn(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [e, name] : table)
    if (e == value) return name;
  return {};
}

// Names are compared exactly, so "Activate" does not match "activate". Nothing is returned after
// the loop: the function relies on fail() not returning.
template <class E, std::size_t N>
E caseIn(const std::array<std::pair<E, std::string_view>, N>& table, const JsonValue& value) {
  const std::string text = value.text();
  for (const auto& [e, name] : table)
    if (name == text) return e;
  value.fail(DecodingError::Kind::dataCorrupted, "Unknown value " + text);
}

// Encoding and decoding share this one constant; if the two directions used different codings,
// every instant in a message would be misread.
constexpr DateCoding kDates = DateCoding::secondsSince1970;

// "17:30" for a time today, "Thu 17:30" within a week, "2026-12-24 17:30" beyond.
std::string localTime(Instant instant, Instant now) {
  // localtime_r works on whole seconds, so the fraction is dropped downward, before 1970 as well
  // as after.
  const auto seconds = static_cast<time_t>(std::floor(unixSeconds(instant)));
  const auto today = static_cast<time_t>(std::floor(unixSeconds(now)));
  tm local{};
  tm current{};
  if (!::localtime_r(&seconds, &local) || !::localtime_r(&today, &current)) return "?";
  const char* format = "%Y-%m-%d %H:%M";
  const double ahead = secondsBetween(instant, now);
  // "Today" is the local calendar day, not the next 24 hours. At 23:50 on 31 December, a deadline
  // at 00:20 is 1800 s ahead but has another year and day, so it takes the weekday form.
  if (local.tm_year == current.tm_year && local.tm_yday == current.tm_yday)
    format = "%H:%M";
  else if (ahead > 0 && ahead < 6 * 86400.0)
    format = "%a %H:%M";
  // The longest numeric form, "2026-12-24 17:30", takes 16 characters; the spare room is for %a,
  // whose length depends on the locale.
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), length);
}

// "2 h 5 min", "29 min", "40 s".
std::string span(Seconds seconds) {
  // A span beyond a year reads as a year; the cast below stays in range.
  constexpr Seconds kLongest = 366.0 * 24 * 60 * 60;
  // The test is written as "greater than 0" so that NaN also ends up as 0; converting NaN to an
  // integer below would be undefined.
  const Seconds bounded = seconds > 0 ? std::min(seconds, kLongest) : 0.0;
  // Rounding up keeps a running session from reading "0 s": 0.2 s left shows "1 s". With 59.5 s
  // left the value becomes 60, which skips the seconds form and reads "1 min".
  const auto whole = static_cast<long long>(std::ceil(bounded));
  if (whole < 60) return std::to_string(whole) + " s";
  const long long minutes = (whole + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string text = std::to_string(minutes / 60);
  text += " h";
  // Full hours drop the minutes: 7200 s is 120 min and reads "2 h", while 7500 s is 125 min and
  // reads "2 h 5 min".
  if (minutes % 60 != 0) {
    text += ' ';
    text += std::to_string(minutes % 60);
    text += " min";
  }
  return text;
}

std::string firstLine(const CompanionState& state) {
  using Reason = AwakeDecision::Reason;
  // All three conditions are needed: the session is optional and is dereferenced just below, and a
  // manual reason can also come with nothing kept awake, which has its own sentence further down.
  if (state.keepingAwake && state.reason == Reason::manual && state.session) {
    const auto deadline = state.session->ending.deadline(state.session->startedAt);
    if (!deadline) return "Keeping awake until you deactivate it.";
    return "Keeping awake until " + localTime(*deadline, state.now) + " (" +
           span(secondsBetween(*deadline, state.now)) + " left).";
  }
  if (state.keepingAwake && state.reason == Reason::trigger)
    return "Keeping awake: a trigger holds.";
  if (state.reason == Reason::stoppedByBattery)
    return "Not keeping awake: the battery rule stops it.";
  // Reached only when the battery rule is not the current reason, so this reports a past ending
  // and can appear while the reason is, for example, idle.
  if (state.lastEnding == Reason::stoppedByBattery)
    return "Not keeping awake: the battery rule ended the session.";
  if (state.lastEnding == Reason::expired) return "Not keeping awake: the session has ended.";
  if (state.reason == Reason::manual) return "Keeping nothing awake: the policy's mode is off.";
  return "Not keeping awake.";
}

std::string secondLine(const CompanionState& state) {
  std::string line = "Policy " + std::string(rawValue(state.policy.mode));
  if (state.policy.preventDiskIdle) line += ", disk kept from idling";
  if (state.policy.stayAwakeWithDisplayOff) line += ", awake with the display off";
  // Each kind brings its own leading space, so idle and sleep read "(inhibiting idle sleep)"; with
  // no kinds the brackets are left out.
  if (!state.inhibitors.empty()) {
    line += " (inhibiting";
    for (const std::string& what : state.inhibitors) line += " " + what;
    line += ")";
  }
  line += state.lidLeaseHeld ? "; lid override held" : "; lid override not held";
  line += "; helper " + std::string(helperStatusName(state.helper)) + ".";
  if (state.settingsProblem) line += " Settings refused: " + escapeLogText(*state.settingsProblem);
  return line;
}

}  // namespace

std::string_view reasonName(AwakeDecision::Reason reason) {
  return nameIn(kReasons, reason);
}

std::string_view helperStatusName(LidHelperStatus status) {
  return nameIn(kHelperStatuses, status.value());
}

std::string commandToJson(const URLCommand& command) {
  Json json{{"command", nameIn(kCommands, command.kind())}};
  // The ending is written only if the command carries one. commandFromJson asks for it on activate
  // and ignores it on the other kinds.
  if (command.sessionEnding()) json["ending"] = command.sessionEnding()->toJson(kDates);
  return json.dump();
}

// A DecodingError or std::invalid_argument thrown while reading ends in the empty handlers and
// falls through to nullopt, so the caller learns that the payload was refused but not why. Other
// exceptions pass through.
std::optional<URLCommand> commandFromJson(std::string_view payload) {
  try {
    const Json json = parseJson(payload);
    const JsonValue value(json);
    switch (caseIn(kCommands, value.member("command"))) {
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
  } catch (const std::invalid_argument&) {
  }
  return std::nullopt;
}

// Optional fields without a value are written as null instead of being left out, because fromJson
// looks up each key and tests the value for null.
Json CompanionState::toJson() const {
  Json json{
      {"now", encodeDate(now, kDates)},
      {"keepingAwake", keepingAwake},
      {"reason", reasonName(reason)},
      {"policy", policy.toJson()},
      {"session", session ? session->toJson(kDates) : Json()},
      {"lastEnding", lastEnding ? Json(reasonName(*lastEnding)) : Json()},
      {"inhibitors", inhibitors},
      {"lidLeaseHeld", lidLeaseHeld},
      {"helper", helperStatusName(helper)},
      {"settingsProblem", settingsProblem ? Json(*settingsProblem) : Json()},
  };
  return json;
}

// Nothing is caught here, unlike in commandFromJson: an unknown reason or helper name raises its
// error in the caller.
CompanionState CompanionState::fromJson(const JsonValue& value) {
  const JsonValue sessionValue = value.member("session");
  const JsonValue endingValue = value.member("lastEnding");
  const JsonValue problemValue = value.member("settingsProblem");
  const JsonValue inhibitorList = value.member("inhibitors");
  std::vector<std::string> inhibitors;
  for (std::size_t i = 0, n = inhibitorList.size(); i < n; ++i)
    inhibitors.push_back(inhibitorList.element(i).text());
  // Designated initializers must follow the order in which the struct declares its fields, so a
  // field added there needs its place here and a matching key in toJson.
  return CompanionState{
      .now = decodeDate(value.member("now"), kDates),
      .keepingAwake = value.member("keepingAwake").boolean(),
      .reason = caseIn(kReasons, value.member("reason")),
      .policy = AwakePolicy::fromJson(value.member("policy")),
      .session = sessionValue.json().is_null()
                     ? std::nullopt
                     : std::optional<Session>(Session::fromJson(sessionValue, kDates)),
      .lastEnding = endingValue.json().is_null()
                        ? std::nullopt
                        : std::optional<AwakeDecision::Reason>(caseIn(kReasons, endingValue)),
      .inhibitors = std::move(inhibitors),
      .lidLeaseHeld = value.member("lidLeaseHeld").boolean(),
      .helper = caseIn(kHelperStatuses, value.member("helper")),
      .settingsProblem = problemValue.json().is_null()
                             ? std::nullopt
                             : std::optional<std::string>(problemValue.text()),
  };
}

// No clock is read for this text: the times are judged against state.now, so a state that came as
// a message reads as of the moment it was taken.
std::string describeState(const CompanionState& state) {
  return firstLine(state) + "\n" + secondLine(state) + "\n";
}

}  // namespace tarnwick
