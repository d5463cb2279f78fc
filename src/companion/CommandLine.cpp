// The command's side of the service's socket.
#include "companion/CommandLine.hpp"

#include <optional>

#include "companion/CompanionSettings.hpp"
#include "companion/CompanionTexts.hpp"
#include "companion/CompanionWire.hpp"
#include "core/awake/URLCommand.hpp"

namespace tarnwick {
namespace {

CommandOutcome usageError() {
  return {2, {}, std::string(usageText())};
}

CommandOutcome unreachable(const SystemError& error) {
  return {1, {}, unreachableText(error)};
}

// Reads an answer that should carry `selector`; the outcome for one that does not.
std::optional<CommandOutcome> badAnswer(const Frame& frame, std::string_view selector) {
  if (frame.selector == selector) return std::nullopt;
  return CommandOutcome{1, {}, std::string(kUnexpectedAnswerText)};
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

CommandOutcome showState(const Frame& frame) {
  if (auto bad = badAnswer(frame, kStateSelector)) return *bad;
  try {
    const Json json = parseJson(frame.payload);
    return {0, describeState(CompanionState::fromJson(JsonValue(json))), {}};
  } catch (const DecodingError& error) {
    return {1, {}, unreadableText("state", describeDecodingError(error))};
  }
}

}  // namespace

CommandOutcome runCommandLine(const std::vector<std::string>& arguments, const AskService& ask,
                              Instant now, const Calendar* calendar) {
  if (arguments.size() == 1 && arguments.front() == "--help")
    return {0, std::string(usageText()), {}};
  if (arguments.size() == 1 && arguments.front() == "--settings") {
    const Result<Frame> answer = ask(kSettingsSelector, {});
    if (!answer) return unreachable(answer.error());
    return showSettings(*answer);
  }
  std::optional<URLCommand> command;
  if (arguments.size() == 1 && !arguments.front().starts_with("--"))
    command = calendar ? URLCommand::parse(arguments.front(), now, *calendar)
                       : URLCommand::parse(arguments.front());
  else if (!arguments.empty() && arguments.front().starts_with("--"))
    command =
        calendar ? URLCommand::parse(arguments, now, *calendar) : URLCommand::parse(arguments);
  if (!command) return usageError();
  const Result<Frame> answer = ask(kCommandSelector, commandToJson(*command));
  if (!answer) return unreachable(answer.error());
  return showState(*answer);
}

}  // namespace tarnwick
