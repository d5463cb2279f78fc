// Reading the service's state and settings answers.
#include "companion/client/CompanionAnswers.hpp"

#include <utility>

#include "companion/client/CompanionTexts.hpp"
#include "core/base/JsonCoding.hpp"

namespace tarnwick {
namespace {

/// `text` without its closing line feed.
std::string sentence(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace

std::optional<CompanionState> stateAnswer(const Frame& frame) {
  if (frame.selector != kStateSelector) return std::nullopt;
  try {
    // Parsing and decoding can both throw DecodingError; either way the caller gets no state and
    // is not told why.
    const Json json = parseJson(frame.payload);
    return CompanionState::fromJson(JsonValue(json));
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

SettingsAnswer settingsAnswer(const Frame& frame) {
  if (frame.selector != kSettingsSelector)
    return unansweredSettings(sentence(std::string(kUnexpectedAnswerText)));
  SettingsAnswer answer;
  try {
    const Json json = parseJson(frame.payload);
    const JsonValue value(json);
    answer.settings = CompanionSettings::fromJson(value.member("settings"));
    if (const JsonValue problem = value.member("problem"); !problem.json().is_null())
      answer.problem = problem.text();
    // This member may be absent or null, and both leave the field unset; problem above is read
    // without asking whether it is there.
    if (value.has("refused")) {
      if (const JsonValue refused = value.member("refused"); !refused.json().is_null())
        answer.refused = refused.text();
    }
  } catch (const DecodingError& error) {
    // Starts a new answer, so settings already decoded are dropped when a later member fails.
    return unansweredSettings(sentence(unreadableText("settings", describeDecodingError(error))));
  }
  return answer;
}

SettingsAnswer unansweredSettings(std::string why) {
  // Leaving settings empty is what tells a request without an answer from a write the service
  // refused while still sending the settings in force.
  SettingsAnswer answer;
  answer.refused = std::move(why);
  return answer;
}

}  // namespace tarnwick
