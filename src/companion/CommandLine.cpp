// The command's side of the service's socket.
#include "companion/CommandLine.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "companion/client/CompanionWire.hpp"
#include "companion/client/Translation.hpp"
#include "core/awake/URLCommand.hpp"
#include "core/awake/URLCommandInput.hpp"
#include "platform/fd/Files.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

CommandOutcome usageError() {
  return {2, {}, std::string(usageText())};
}

/// A word the command does not take, named in one line on standard error with status 2, the
/// usage after it when the word is not one of the command's at all.
CommandOutcome refused(const std::string& line, bool withUsage) {
  return {2, {}, "tarnwick: " + line + "\n" + (withUsage ? std::string(usageText()) : "")};
}

/// Whether `text` is a time of day as "until" is written on the command line: an hour 0–23 and a
/// minute 0–59 of one or two digits each, separated by ":".
bool timeOfDayText(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto part = [](std::string_view digits, int limit) {
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value <= limit;
  };
  return part(text.substr(0, colon), 23) && part(text.substr(colon + 1), 59);
}

constexpr std::string_view kCommandFlags[] = {"--activate", "--on",     "--deactivate",
                                              "--off",      "--toggle", "--status"};

/// The argument form checked before the lenient reader sees it: one command flag, and for an
/// activation at most the time options "--minutes=N" and "--hours=N" (N a whole number above 0)
/// and "--until=H:MM". The refusal of the first argument that is none of these, or nothing.
std::optional<CommandOutcome> refusedArgument(const std::vector<std::string>& arguments) {
  std::optional<std::string> command;
  std::optional<std::string> timed;  // the first time option, for a command that takes none
  for (const std::string& argument : arguments) {
    const std::string shown = escapeLogText(argument);
    const std::size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(0, equals);
    const std::string_view value = equals == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(argument).substr(equals + 1);
    const bool time = name == "--minutes" || name == "--hours" || name == "--until";
    if (!argument.starts_with("-")) {
      if (integerText(argument))
        return refused(
            fill(tr("%1$s is not an option; a time is written --minutes=%1$s or --hours=%1$s"),
                 {shown}),
            false);
      return refused(fill(tr("unexpected argument %s"), {shown}), true);
    }
    if (time && equals == std::string::npos)
      return refused(
          fill(name == "--until" ? tr("%1$s takes its value after \"=\", as in %1$s=17:30")
                                 : tr("%1$s takes its value after \"=\", as in %1$s=30"),
               {shown}),
          false);
    if (name == "--until") {
      if (!timeOfDayText(value))
        return refused(fill(tr("%s is not a time of day such as 17:30"), {shown}), false);
    } else if (time) {
      const std::optional<std::int64_t> count = integerText(value);
      if (!count || *count <= 0)
        return refused(fill(name == "--minutes" ? tr("%s is not a whole number of minutes above 0")
                                                : tr("%s is not a whole number of hours above 0"),
                            {shown}),
                       false);
    } else if (std::find(std::begin(kCommandFlags), std::end(kCommandFlags), argument) !=
               std::end(kCommandFlags)) {
      if (command)
        return refused(fill(tr("%s is a second command; give one at a time"), {shown}), false);
      command = argument;
    } else if (argument == "-h" || argument == "--help" || argument == "--version" ||
               argument == "--settings" || argument == "--serve" || argument == "--set") {
      return refused(fill(tr("%s stands alone"), {shown}), true);
    } else {
      return refused(fill(tr("unknown option %s"), {escapeLogText(std::string(name))}), true);
    }
    if (time && !timed) timed = shown;
  }
  if (!command)
    return refused(tr("no command; give one of --activate, --deactivate, --toggle and --status"),
                   true);
  if (timed && *command != "--activate" && *command != "--on")
    return refused(fill(tr("%s is only for --activate"), {*timed}), false);
  return std::nullopt;
}

}  // namespace

CommandOutcome unreachable(const SystemError& error) {
  return {1, {}, unreachableText(error)};
}

namespace {

// Reads an answer that should carry `selector`; the outcome for one that does not.
std::optional<CommandOutcome> badAnswer(const Frame& frame, std::string_view selector) {
  if (frame.selector == selector) return std::nullopt;
  if (frame.selector == kRefusedSelector) return CommandOutcome{1, {}, refusedText(frame.payload)};
  return CommandOutcome{1, {}, std::string(tr(kUnexpectedAnswerText.data()))};
}

CommandOutcome showSettings(const Frame& frame) {
  if (auto bad = badAnswer(frame, kSettingsSelector)) return *bad;
  try {
    const Json json = parseJson(frame.payload);
    const JsonValue value(json);
    const std::string path = value.member("path").text();
    const CompanionSettings settings = CompanionSettings::fromJson(value.member("settings"));
    const JsonValue problem = value.member("problem");
    return {0,
            describeSettings(
                path, problem.json().is_null() ? std::nullopt : std::optional(problem.text()),
                settings.toJson().dump(2)),
            {}};
  } catch (const DecodingError& error) {
    return {1, {}, unreadableText("settings", describeDecodingError(error))};
  }
}

/// The settings as the file at `path` gives them, read here while the service does not run: the
/// defaults when there is none; status 1 when it is refused (one above the service's bound too).
CommandOutcome settingsFromFile(const std::string& path) {
  const Result<std::string> bytes =
      readFileAt(AT_FDCWD, path, kMaximumSettingsLength, Follow::links);
  std::string problem;
  CompanionSettings settings = CompanionSettings::defaults();
  if (!bytes && bytes.error().code != std::errc::no_such_file_or_directory) {
    problem = bytes.error().message();
  } else if (bytes) {
    try {
      settings = settingsFromDocument(*bytes);
    } catch (const DecodingError& error) {
      problem = fill(tr("%1$s at %2$s"), {path, describeDecodingError(error)});
    }
  }
  std::string out = fill(tr("Settings file: %s"), {path}) + "\n";
  if (!problem.empty())
    return {1, out,
            fill(tr("The tarnwick service is not running; the file is refused: %s"),
                 {escapeLogText(problem)}) +
                "\n" + tr("The service starts with the defaults until the file reads.") + "\n"};
  out += bytes ? tr("The tarnwick service is not running; the file reads as:")
               : tr("The tarnwick service is not running; no file: the defaults:");
  out += "\n";
  return {0, out + settings.toJson().dump(2) + "\n", {}};
}

/// A service that cannot be reached, for scripts: one JSON object on standard output, status 1.
CommandOutcome unreachableAsJson(const SystemError& error) {
  // Scripts read the JSON form: its sentence stays English.
  const InEnglish english;
  std::string sentence = unreachableText(error);
  if (sentence.ends_with('\n')) sentence.pop_back();
  const Json json{{"serviceRunning", false}, {"awake", false}, {"problem", sentence}};
  return {1, json.dump() + "\n", {}};
}

/// The member `name` ("keepAwakeWithLidClosed", "batteryRule.stopBelowPercent") of the settings
/// `json`, when it names a value rather than an object or a list; null otherwise.
Json* settingNamed(Json& json, std::string_view name) {
  Json* member = &json;
  while (true) {
    const std::size_t dot = name.find('.');
    const std::string part(name.substr(0, dot));
    if (!member->is_object() || !member->contains(part)) return nullptr;
    member = &(*member)[part];
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return member->is_object() || member->is_array() ? nullptr : member;
}

/// `text` as the value of `current`'s kind: true or false, a number, or for a text the text
/// itself (written with or without JSON's quotes).
std::optional<Json> settingValue(const Json& current, const std::string& text) {
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (current.is_string() && !value.is_string()) value = text;
  const bool sameKind = (current.is_boolean() && value.is_boolean()) ||
                        (current.is_number() && value.is_number()) ||
                        (current.is_string() && value.is_string());
  if (!sameKind) return std::nullopt;
  return value;
}

/// "--set NAME=VALUE": the settings in force read, the one member changed and written back
/// through the service, which changes only that member in the file.
CommandOutcome setSetting(const std::string& assignment, const AskService& ask) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0)
    return refused(tr("--set takes NAME=VALUE, as in --set keepAwakeWithLidClosed=true"), false);
  const std::string name = assignment.substr(0, equals);
  const std::string shown = escapeLogText(name);
  const Result<Frame> answer = ask(kSettingsSelector, {});
  if (!answer) return unreachable(answer.error());
  if (auto bad = badAnswer(*answer, kSettingsSelector)) return *bad;
  Json settings;
  try {
    const Json json = parseJson(answer->payload);
    settings = CompanionSettings::fromJson(JsonValue(json).member("settings")).toJson();
  } catch (const DecodingError& error) {
    return {1, {}, unreadableText("settings", describeDecodingError(error))};
  }
  Json* member = settingNamed(settings, name);
  if (!member)
    return refused(
        fill(tr("no setting %s to set; tarnwick --settings shows them (a list or a group "
                "is edited in the settings file)"),
             {shown}),
        false);
  const std::optional<Json> value = settingValue(*member, assignment.substr(equals + 1));
  if (!value)
    return refused(fill(member->is_boolean()  ? tr("%s takes true or false")
                        : member->is_number() ? tr("%s takes a number")
                                              : tr("%s takes a text"),
                        {shown}),
                   false);
  *member = *value;
  const Result<Frame> written = ask(kSettingsSelector, settings.dump());
  if (!written) return unreachable(written.error());
  if (auto bad = badAnswer(*written, kSettingsSelector)) return *bad;
  try {
    const Json json = parseJson(written->payload);
    const JsonValue outcome(json);
    const JsonValue why = outcome.member("refused");
    if (!why.json().is_null())
      return {1,
              {},
              fill(tr("tarnwick: the service did not set %1$s: %2$s"),
                   {shown, escapeLogText(why.text())}) +
                  "\n"};
  } catch (const DecodingError& error) {
    return {1, {}, unreadableText("settings", describeDecodingError(error))};
  }
  return {0, fill(tr("%1$s is now %2$s"), {shown, escapeLogText(value->dump())}) + "\n", {}};
}

/// `changing`: the command asks to keep awake (an activation, a toggle), which fails with status 1
/// when nothing can hold it.
CommandOutcome showState(const Frame& frame, bool asJson, bool changing) {
  if (auto bad = badAnswer(frame, kStateSelector)) return *bad;
  try {
    const Json json = parseJson(frame.payload);
    const CompanionState state = CompanionState::fromJson(JsonValue(json));
    const int status = changing && state.wanted() && !state.keepingAwake ? 1 : 0;
    if (asJson) return {status, describeStateAsJson(state).dump() + "\n", {}};
    return {status, describeState(state), {}};
  } catch (const DecodingError& error) {
    return {1, {}, unreadableText("state", describeDecodingError(error))};
  }
}

/// One argument or query item the command did not take, and why.
struct Ignored {
  std::string what;
  std::string why;
};

/// The query items of `input` that `command` did not take: for an activation, names it does not
/// read, values that are not whole numbers, an "until" that is no time of day, a later item's
/// earlier namesake, hours and minutes that "until" or a total of no time leaves unused; for the
/// other commands every item. `flags` writes them as "--name=value", else "name=value".
void ignoredItems(const CommandInput& input, const URLCommand& command, bool flags,
                  std::vector<Ignored>& ignored) {
  const auto& items = input.query.items();
  const bool activate = command.kind() == URLCommand::Kind::activate;
  const SessionEnding::Kind ending =
      activate ? command.sessionEnding()->kind() : SessionEnding::Kind::indefinite;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& name = items[i].first;
    const std::string& value = items[i].second;
    std::string what = (flags ? "--" : "") + name + "=" + value;
    const auto later = [&](const auto& item) { return item.first == name; };
    std::string why;
    if (!activate)
      why = tr("only an activation takes a time");
    else if (std::any_of(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end(), later))
      why = tr("a later one replaces it");
    else if (name == "until")
      why = ending == SessionEnding::Kind::until ? "" : tr("not a time of day such as 17:30");
    else if (name != "hours" && name != "minutes")
      why = tr("no such setting; the settings are until, hours and minutes");
    else if (!integerText(value))
      why = tr("not a whole number");
    else if (ending == SessionEnding::Kind::until)
      why = tr("the time of day given decides");
    else if (ending == SessionEnding::Kind::indefinite)
      why = tr("the time comes to nothing");
    if (!why.empty()) ignored.push_back({escapeLogText(what), why});
  }
}

/// What the command does, as the note on ignored arguments says it.
std::string instead(const URLCommand& command, Instant now) {
  switch (command.kind()) {
    case URLCommand::Kind::activate:
      // TRANSLATORS: after "Ignored …: "; the ending is "with no end", "for 30 min" or "until
      // 17:30".
      return fill(tr("keeping awake %s"), {describeEnding(*command.sessionEnding(), now)});
    case URLCommand::Kind::deactivate:
      return tr("deactivating");
    case URLCommand::Kind::toggle:
      return tr("toggling");
    case URLCommand::Kind::status:
      return tr("showing the status");
  }
  return {};
}

/// One line on standard error naming what the command ignored and what it does, or nothing.
std::string noteOnIgnored(const std::vector<std::string>& arguments, const URLCommand& command,
                          Instant now) {
  std::vector<Ignored> ignored;
  const bool url = arguments.size() == 1 && !arguments.front().starts_with("--");
  if (url) {
    if (const std::optional<CommandInput> input = readURL(arguments.front()))
      ignoredItems(*input, command, /*flags=*/false, ignored);
  } else {
    // The argument form was checked whole before: what is left is a time option given again or
    // one "until" decides over.
    ignoredItems(readArguments(arguments), command, /*flags=*/true, ignored);
  }
  if (ignored.empty()) return {};
  std::string items;
  for (std::size_t i = 0; i < ignored.size(); ++i)
    items += (i == 0 ? "" : ", ") + fill(tr("%1$s (%2$s)"), {ignored[i].what, ignored[i].why});
  // TRANSLATORS: the arguments not taken, each with why, then what the command does instead.
  return fill(tr("Ignored %1$s: %2$s."), {items, instead(command, now)}) + "\n";
}

}  // namespace

CommandOutcome runCommandLine(std::vector<std::string> arguments, const AskService& ask,
                              Instant now, const Calendar* calendar,
                              const std::string& settingsPath) {
  const auto json = std::find(arguments.begin(), arguments.end(), "--json");
  const bool asJson = json != arguments.end();
  if (asJson) arguments.erase(json);
  if (arguments.empty()) return usageError();
  if (arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "-h"))
    return {0, std::string(usageText()), {}};
  if (arguments.size() == 1 && arguments.front() == "--version")
    return {0, "tarnwick " TARNWICK_VERSION "\n", {}};
  if (!arguments.empty() && arguments.front() == "--set") {
    if (arguments.size() != 2 || asJson)
      return refused(tr("--set takes one NAME=VALUE, as in --set keepAwakeWithLidClosed=true"),
                     false);
    return setSetting(arguments[1], ask);
  }
  if (arguments.size() == 1 && arguments.front() == "--settings") {
    const Result<Frame> answer = ask(kSettingsSelector, {});
    if (!answer && !settingsPath.empty() &&
        (answer.error().code == std::errc::no_such_file_or_directory ||
         answer.error().code == std::errc::connection_refused))
      return settingsFromFile(settingsPath);
    if (!answer) return unreachable(answer.error());
    return showSettings(*answer);
  }
  std::optional<URLCommand> command;
  if (arguments.size() == 1 && !arguments.front().starts_with("-")) {
    // A URL keeps the lenient reading: what it does not take is noted, not refused.
    command = calendar ? URLCommand::parse(arguments.front(), now, *calendar)
                       : URLCommand::parse(arguments.front());
    if (!command)
      return refused(fill(readURL(arguments.front()) ? tr("not a tarnwick: URL: %s")
                                                     : tr("unknown command %s"),
                          {escapeLogText(arguments.front())}),
                     true);
  } else {
    if (std::optional<CommandOutcome> refusal = refusedArgument(arguments)) return *refusal;
    command =
        calendar ? URLCommand::parse(arguments, now, *calendar) : URLCommand::parse(arguments);
    if (!command) return usageError();
  }
  const std::string note = noteOnIgnored(arguments, *command, calendar ? now : currentInstant());
  const Result<Frame> answer = ask(kCommandSelector, commandToJson(*command));
  const bool changing =
      command->kind() == URLCommand::Kind::activate || command->kind() == URLCommand::Kind::toggle;
  CommandOutcome outcome = answer   ? showState(*answer, asJson, changing)
                           : asJson ? unreachableAsJson(answer.error())
                                    : unreachable(answer.error());
  outcome.standardError.insert(0, note);
  return outcome;
}

}  // namespace tarnwick
