// The companion's state as a person reads it.
#include "companion/CompanionTexts.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// "17:30" for a time today, "Thu 17:30" within a week, "2026-12-24 17:30" beyond.
std::string localTime(Instant instant, Instant now) {
  // Rounding goes down because a bare cast rounds toward zero, which would move an instant before
  // 1970 into the following second.
  const auto seconds = static_cast<time_t>(std::floor(unixSeconds(instant)));
  const auto today = static_cast<time_t>(std::floor(unixSeconds(now)));
  tm local{};
  tm current{};
  // localtime_r returns null when the year does not fit in a tm; the caller's sentence then shows
  // "?" instead of a made-up time.
  if (!::localtime_r(&seconds, &local) || !::localtime_r(&today, &current)) return "?";
  const char* format = "%Y-%m-%d %H:%M";
  const double ahead = secondsBetween(instant, now);
  // The day of the year repeats annually, so the year is compared too. Staying under six days
  // keeps the weekday form unambiguous: from Thursday 10:00 it reaches no further than Wednesday
  // just before 10:00, so it can't be taken for today. A past instant on another day gets the full
  // date.
  if (local.tm_year == current.tm_year && local.tm_yday == current.tm_yday)
    format = "%H:%M";
  else if (ahead > 0 && ahead < 6 * 86400.0)
    format = "%a %H:%M";
  std::array<char, 64> text{};
  // strftime returns 0 when the result does not fit, leaving the buffer unspecified; building the
  // string from the length then gives an empty text.
  const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), length);
}

// "2 h 5 min", "29 min", "40 s".
std::string span(Seconds seconds) {
  // A span beyond a year reads as a year; the cast below stays in range.
  constexpr Seconds kLongest = 366.0 * 24 * 60 * 60;
  // A negative span, and NaN too, fails the comparison and becomes 0, so a deadline already past
  // reads "0 s".
  const Seconds bounded = seconds > 0 ? std::min(seconds, kLongest) : 0.0;
  const auto whole = static_cast<long long>(std::ceil(bounded));
  if (whole < 60) return std::to_string(whole) + " s";
  // Minutes round up as well: 61 s gives 120 / 60 = 2 min, and 3541 s gives 3600 / 60 = 60, which
  // the next test passes on to be shown as "1 h".
  const long long minutes = (whole + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string text = std::to_string(minutes / 60);
  text += " h";
  if (minutes % 60 != 0) {
    text += ' ';
    text += std::to_string(minutes % 60);
    text += " min";
  }
  return text;
}

// The first matching test picks the sentence, so their order is a ranking: what keeps the machine
// awake now, then what stops it now, then how the last session ended.
std::string firstLine(const CompanionState& state) {
  using Reason = AwakeDecision::Reason;
  if (state.keepingAwake && state.reason == Reason::manual && state.session) {
    // The deadline counts from the session's start, while the time left is measured from
    // state.now. A session due at 17:30 and read at 17:00 gives "until 17:30 (30 min left)". No
    // deadline means the session runs until it is deactivated.
    const auto deadline = state.session->ending.deadline(state.session->startedAt);
    if (!deadline) return "Keeping awake until you deactivate it.";
    return "Keeping awake until " + localTime(*deadline, state.now) + " (" +
           span(secondsBetween(*deadline, state.now)) + " left).";
  }
  if (state.keepingAwake && state.reason == Reason::trigger)
    return "Keeping awake: a trigger holds.";
  if (state.reason == Reason::stoppedByBattery)
    return "Not keeping awake: the battery rule stops it.";
  // The current reason was tested above; this one is about a session that is already over, hence
  // the different wording.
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
  if (!state.inhibitors.empty()) {
    line += " (inhibiting";
    for (const std::string& what : state.inhibitors) line += " " + what;
    line += ")";
  }
  line += state.lidLeaseHeld ? "; lid override held" : "; lid override not held";
  line += "; helper " + std::string(rawValue(state.helper.value())) + ".";
  if (state.settingsProblem) line += " Settings refused: " + escapeLogText(*state.settingsProblem);
  return line;
}

// "Inhibitors in force: the GNOME session and the system (desktop: idle, suspend; system: idle,
// sleep).", with the desktop's refusal after it; empty while nothing is held or refused.
std::string inhibitorLine(const CompanionState& state) {
  const DesktopHold& desktop = state.desktop;
  // The empty result has no line feed, so describeState adds no blank line. A refusal alone is
  // enough to produce the line, which then starts with "none."
  if (desktop.kinds.empty() && state.inhibitors.empty() && !desktop.refusal) return {};
  // The separator depends on whether anything has been written yet, so idle and suspend become
  // "idle, suspend" with no comma at either end.
  const auto list = [](const std::vector<std::string>& kinds) {
    std::string text;
    for (const std::string& kind : kinds) text += (text.empty() ? "" : ", ") + kind;
    return text;
  };
  std::string line = "Inhibitors in force: ";
  // Only when both sides hold something are the kinds listed per side; otherwise the single holder
  // is named with "only".
  if (!desktop.kinds.empty() && !state.inhibitors.empty())
    line += desktop.holder + " and the system (desktop: " + list(desktop.kinds) +
            "; system: " + list(state.inhibitors) + ").";
  else if (!desktop.kinds.empty())
    line += desktop.holder + " only (" + list(desktop.kinds) + ").";
  else if (!state.inhibitors.empty())
    line += "the system only (" + list(state.inhibitors) + ").";
  else
    line += "none.";
  if (desktop.refusal) line += " The desktop refused: " + escapeLogText(*desktop.refusal) + ".";
  return line + "\n";
}

}  // namespace

// The first two lines get their line feed here, while inhibitorLine brings its own because it may
// be absent.
std::string describeState(const CompanionState& state) {
  return firstLine(state) + "\n" + secondLine(state) + "\n" + inhibitorLine(state);
}

std::string_view usageText() {
  return "usage: tarnwick --activate [--minutes=N] [--hours=N] [--until=H:MM]   (or --on)\n"
         "       tarnwick --deactivate | --off | --toggle | --status\n"
         "       tarnwick 'tarnwick://activate?minutes=30'\n"
         "       tarnwick --settings    the settings file and the settings in force\n"
         "       tarnwick --serve       the per-user service (systemctl --user start tarnwick)\n"
         "       tarnwick --help\n";
}

std::string unreachableText(const SystemError& error) {
  // For a Unix socket these two errors mean that the socket file does not exist, or that it exists
  // with nobody listening. Starting the service is the advice for both; other errors are shown
  // with their own message.
  if (error.code == std::errc::no_such_file_or_directory ||
      error.code == std::errc::connection_refused)
    return "The tarnwick service is not running; start it with: systemctl --user start "
           "tarnwick\n";
  return "The tarnwick service did not answer: " + error.message() + "\n";
}

std::string describeSettings(const std::string& path, const std::optional<std::string>& problem,
                             const std::string& settingsJson) {
  std::string out = "Settings file: " + path + "\n";
  if (problem)
    out += "The file was refused (" + *problem + "); the last good settings stay in force:\n";
  else
    out += "Settings in force:\n";
  // The same JSON is printed in both cases, so after a refusal the caller must pass the settings
  // still in force, not the content of the refused file.
  return out + settingsJson + "\n";
}

std::string unreadableText(std::string_view what, const std::string& why) {
  // The view is copied into a string first because operator+ does not join a string and a
  // string_view.
  return "The tarnwick service's " + std::string(what) + " cannot be read: " + why + "\n";
}

}  // namespace tarnwick
