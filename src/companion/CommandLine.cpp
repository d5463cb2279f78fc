// The command's side of the service's socket.
#include "companion/CommandLine.hpp"

#include <optional>
#include <system_error>

#include "companion/CompanionSettings.hpp"
#include "companion/CompanionTexts.hpp"
#include "companion/CompanionWire.hpp"
#include "core/awake/URLCommand.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick --activate [--minutes=N] [--hours=N] [--until=H:MM]   (or --on)\n"
    "       tarnwick --deactivate | --off | --toggle | --status\n"
    "       tarnwick 'tarnwick://activate?minutes=30'\n"
    "       tarnwick --settings    the settings file and the settings in force\n"
    "       tarnwick --serve       the per-user service (systemctl --user start tarnwick)\n"
    "       tarnwick --help\n";

CommandOutcome usageError() {
  return {2, {}, std::string(kUsage)};
}

CommandOutcome unreachable(const SystemError& error) {
  if (error.code == std::errc::no_such_file_or_directory ||
      error.code == std::errc::connection_refused)
    return {1,
            {},
            "The tarnwick service is not running; start it with: systemctl --user start "
            "tarnwick\n"};
  // The service closes a connection unanswered when its peer is another user or the message is
  // not one it reads; the write or the read then fails.
  if (error.code == std::errc::connection_reset || error.code == std::errc::broken_pipe)
    return {1,
            {},
            "The tarnwick service refused the command: it closed the connection without an "
            "answer (it serves only its own user, and only commands of its own version).\n"};
  return {1, {}, "The tarnwick service did not answer: " + error.message() + "\n"};
}

// Reads an answer that should carry `selector`; the outcome for one that does not.
std::optional<CommandOutcome> badAnswer(const Frame& frame, std::string_view selector) {
  if (frame.selector == selector) return std::nullopt;
  return CommandOutcome{1, {}, "The tarnwick service gave an answer this command cannot read.\n"};
}

CommandOutcome showSettings(const Frame& frame) {
  if (auto bad = badAnswer(frame, kSettingsSelector)) return *bad;
  try {
    const Json json = parseJson(frame.payload);
    const JsonValue value(json);
    std::string out = "Settings file: " + value.member("path").text() + "\n";
    const CompanionSettings settings = CompanionSettings::fromJson(value.member("settings"));
    const JsonValue problem = value.member("problem");
    if (!problem.json().is_null())
      out +=
          "The file was refused (" + problem.text() + "); the last good settings stay in force:\n";
    else
      out += "Settings in force:\n";
    return {0, out + settings.toJson().dump(2) + "\n", {}};
  } catch (const DecodingError& error) {
    return {
        1,
        {},
        "The tarnwick service's settings cannot be read: " + describeDecodingError(error) + "\n"};
  }
}

CommandOutcome showState(const Frame& frame) {
  if (auto bad = badAnswer(frame, kStateSelector)) return *bad;
  try {
    const Json json = parseJson(frame.payload);
    return {0, describeState(CompanionState::fromJson(JsonValue(json))), {}};
  } catch (const DecodingError& error) {
    return {1,
            {},
            "The tarnwick service's state cannot be read: " + describeDecodingError(error) + "\n"};
  }
}

}  // namespace

std::string_view usageText() {
  return kUsage;
}

CommandOutcome runCommandLine(const std::vector<std::string>& arguments, const AskService& ask,
                              Instant now, const Calendar* calendar) {
  if (arguments.size() == 1 && arguments.front() == "--help") return {0, std::string(kUsage), {}};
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
