// The companion's state as a person reads it.
#include "companion/client/CompanionTexts.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/base/InternetDate.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// "17:30" for a time today, "Thu 17:30" within a week, "2026-12-24 17:30" beyond.
std::string localTime(Instant instant, Instant now) {
  const auto seconds = static_cast<time_t>(std::floor(unixSeconds(instant)));
  const auto today = static_cast<time_t>(std::floor(unixSeconds(now)));
  tm local{};
  tm current{};
  if (!::localtime_r(&seconds, &local) || !::localtime_r(&today, &current)) return "?";
  const char* format = "%Y-%m-%d %H:%M";
  const double ahead = secondsBetween(instant, now);
  if (local.tm_year == current.tm_year && local.tm_yday == current.tm_yday)
    format = "%H:%M";
  else if (ahead > 0 && ahead < 6 * 86400.0)
    format = "%a %H:%M";
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), length);
}

// "40 s", "29 min", "2 h 5 min", "47 h 59 min"; past 48 hours in days and hours: "3 days 4 h".
// Each unit rounds up, so a span never reads shorter than it is.
std::string span(Seconds seconds) {
  // Far beyond any session's end (a billion years), so the casts below stay in range.
  constexpr Seconds kLongest = 3.2e16;
  const auto whole =
      static_cast<long long>(std::ceil(seconds > 0 ? std::min(seconds, kLongest) : 0.0));
  if (whole < 60) return std::to_string(whole) + " s";
  const long long minutes = (whole + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  const auto withUnit = [](long long count, const char* unit) {
    return std::to_string(count) + " " + unit;
  };
  if (minutes <= 48LL * 60) {
    std::string text = withUnit(minutes / 60, "h");
    if (minutes % 60 != 0) text += " " + withUnit(minutes % 60, "min");
    return text;
  }
  const long long hours = (minutes + 59) / 60;
  std::string text = withUnit(hours / 24, hours / 24 == 1 ? "day" : "days");
  if (hours % 24 != 0) text += " " + withUnit(hours % 24, "h");
  return text;
}

// "09:00"; a minute outside the day as its number.
std::string minuteOfDay(std::int64_t minute) {
  if (minute < 0 || minute > std::int64_t{24} * 60) return "minute " + std::to_string(minute);
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d", static_cast<int>(minute / 60),
                static_cast<int>(minute % 60));
  return text.data();
}

std::string weekdayName(std::int64_t weekday) {
  constexpr std::array<const char*, 7> kNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  if (weekday < 1 || weekday > 7) return "day " + std::to_string(weekday);
  return kNames[static_cast<std::size_t>(weekday - 1)];
}

// "a trigger holds (an external display is connected)", "triggers hold (…; …)".
std::string holdingPart(const std::vector<Trigger>& triggers) {
  if (triggers.empty()) return "the triggers hold";
  std::string text = triggers.size() == 1 ? "a trigger holds (" : "triggers hold (";
  for (std::size_t i = 0; i < triggers.size(); ++i)
    text += (i == 0 ? "" : "; ") + describeTrigger(triggers[i]);
  return text + ")";
}

// "the login manager (no system bus) and the desktop (refused)": the parts not held, and why.
std::string unheldParts(const std::vector<UnheldPart>& unheld) {
  std::string text;
  for (std::size_t i = 0; i < unheld.size(); ++i) {
    if (i != 0) text += i + 1 == unheld.size() ? " and " : ", ";
    text +=
        (unheld[i].part == "system" ? "the login manager's locks" : "the desktop's inhibitors") +
        std::string(" (") + escapeLogText(unheld[i].why) + ")";
  }
  return text;
}

std::string firstLine(const CompanionState& state) {
  using Reason = AwakeDecision::Reason;
  if (!state.keepingAwake && !state.unheld.empty())
    return "Not keeping awake: nothing could hold it; not held: " + unheldParts(state.unheld) + ".";
  if (state.keepingAwake && state.reason == Reason::manual && state.session) {
    const auto deadline = state.session->ending.deadline(state.session->startedAt);
    if (!deadline) return "Keeping awake until you deactivate it.";
    return "Keeping awake until " + localTime(*deadline, state.now) + " (" +
           span(secondsBetween(*deadline, state.now)) + " left).";
  }
  if (state.keepingAwake && state.reason == Reason::trigger)
    return "Keeping awake: " + holdingPart(state.holdingTriggers) + ".";
  if (state.keepingAwake && !state.runs.empty()) {
    if (state.runs.size() > 1)
      return "Keeping awake while " + std::to_string(state.runs.size()) + " commands run.";
    return "Keeping awake while " + commandLineText(state.runs.front().command) + " runs.";
  }
  if (state.reason == Reason::suppressed)
    return "Not keeping awake: switched off while " + holdingPart(state.holdingTriggers) +
           "; the triggers act again once they no longer hold.";
  if (state.reason == Reason::stoppedByBattery)
    return "Not keeping awake: the battery rule stops it.";
  if (state.lastEnding == Reason::stoppedByBattery)
    return "Not keeping awake: the battery rule ended the session.";
  if (state.lastEnding == Reason::expired) return "Not keeping awake: the session has ended.";
  if (state.reason == Reason::manual) return "Keeping nothing awake: the policy's mode is off.";
  return "Not keeping awake.";
}

// The lease as granted, and what the helper's status says becomes of it: the lid is never said to
// be held, since only the helper, when its conditions hold, can hold it.
std::string lidPart(const CompanionState& state) {
  std::string text = state.lidLeaseHeld ? "lid lease granted" : "no lid lease";
  switch (state.helper.value()) {
    case LidHelperStatus::missing:
      return text + (state.lidLeaseHeld ? ", but the closed-lid helper is not installed"
                                        : "; the closed-lid helper is not installed");
    case LidHelperStatus::installedButNotRelaying:
      return text + "; the closed-lid helper is installed but receives no lease";
    case LidHelperStatus::working:
      return text + (state.lidLeaseHeld ? " to the closed-lid helper"
                                        : "; the closed-lid helper is installed");
  }
  return text;
}

// What the policy keeps awake, in words: held now, or what activating would hold.
std::string policyPart(const CompanionState& state) {
  const AwakePolicy& policy = state.policy;
  if (policy.mode == AwakeMode::off) return "Keeping nothing awake";
  std::string text = state.keepingAwake ? "Keeping " : "Activating keeps ";
  text += policy.mode == AwakeMode::systemOnly ? "the system" : "the system and the display";
  text += " awake";
  if (policy.stayAwakeWithDisplayOff) text += ", even with the display off";
  // The disk is never kept from idling here (the login manager has no such lock), whatever the
  // policy asks.
  return text;
}

// "idle", "idle and sleep", "idle, sleep and handle-lid-switch".
std::string kindsInWords(const std::vector<std::string>& kinds) {
  std::string text;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i != 0) text += i + 1 == kinds.size() ? " and " : ", ";
    text += escapeLogText(kinds[i]);
  }
  return text;
}

std::string secondLine(const CompanionState& state) {
  std::string line = policyPart(state) + "; " + lidPart(state) + ".";
  if (state.settingsProblem) line += " Settings refused: " + escapeLogText(*state.settingsProblem);
  return line;
}

// Who holds which inhibitors: "Inhibitors in force: the GNOME session and the system (the
// desktop's idle and suspend inhibitors; the login manager's idle and sleep locks).", with the
// desktop's refusal after it; empty while nothing is held or refused. The line above says only
// what is kept awake, so the kinds are said here alone.
std::string inhibitorLine(const CompanionState& state) {
  const DesktopHold& desktop = state.desktop;
  const std::vector<std::string>& system = state.inhibitors;
  if (desktop.kinds.empty() && system.empty() && !desktop.refusal) return {};
  const std::string desktopKinds = "the desktop's " + kindsInWords(desktop.kinds) +
                                   (desktop.kinds.size() == 1 ? " inhibitor" : " inhibitors");
  const std::string systemKinds =
      "the login manager's " + kindsInWords(system) + (system.size() == 1 ? " lock" : " locks");
  std::string line = "Inhibitors in force: ";
  if (!desktop.kinds.empty() && !system.empty())
    line += escapeLogText(desktop.holder) + " and the system (" + desktopKinds + "; " +
            systemKinds + ").";
  else if (!desktop.kinds.empty())
    line += escapeLogText(desktop.holder) + " only (" + desktopKinds + ").";
  else if (!system.empty())
    line += "the system only (" + systemKinds + ").";
  else
    line += "none.";
  if (desktop.refusal) line += " The desktop refused: " + escapeLogText(*desktop.refusal) + ".";
  return line + "\n";
}

// The desktop's power manager as a person reads its name.
std::string lidActorWords(const LidHandling& lid) {
  if (lid.actor == "loginManager") return "the login manager";
  if (lid.actor == "kde") return "KDE's power management";
  if (lid.actor == "xfce") return "Xfce's power manager";
  if (lid.actor == "mate") return "MATE's power manager";
  if (lid.actor == "cinnamon") return "Cinnamon's power manager";
  if (lid.actor == "lxqt") return "LXQt's power management";
  return lid.holder.empty() ? std::string("another program") : escapeLogText(lid.holder);
}

// Who acts on the lid while the lease is in force, and what was done: "KDE's power management
// acts on the lid; its lid action is 'do nothing' while the lease holds."; empty while no lease is
// in force.
std::string lidLine(const CompanionState& state) {
  const LidHandling& lid = state.lid;
  if (lid.done == "none") return {};
  std::string who = lidActorWords(lid);
  // A sentence's start, unless it is the holder's own name, which is written as it gave it.
  const bool ownName = lid.actor == "other" && !lid.holder.empty();
  if (!ownName && !who.empty() && who[0] >= 'a' && who[0] <= 'z')
    who[0] = static_cast<char>(who[0] - 'a' + 'A');
  if (lid.done == "notNeeded")
    return who +
           " acts on the lid; the closed-lid helper keeps it from suspending, and a closed "
           "lid locks the session.\n";
  if (lid.done == "leftAlone")
    return who +
           " acts on the lid; its lid action is 'do nothing' while the lease holds, and a "
           "closed lid locks the session.\n";
  std::string line = who + " acts on the lid and may ask for an administrator password to suspend";
  if (lid.problem)
    line += " (its lid action could not be changed: " + escapeLogText(*lid.problem) + ")";
  return line + ".\n";
}

// "between 9:00 and 17:00 on Monday, Friday".
std::string timeWindow(const Trigger::BetweenTimes& t) {
  std::string text = "between " + minuteOfDay(t.startMinute) + " and " + minuteOfDay(t.endMinute);
  const char* separator = " on ";
  for (const std::int64_t day : t.weekdays) {
    text += separator + weekdayName(day);
    separator = ", ";
  }
  return text;
}

}  // namespace

std::string describeLidHandling(const CompanionState& state) {
  return lidLine(state);
}

std::string describeTrigger(const Trigger& trigger) {
  struct Words {
    std::string operator()(const Trigger::ApplicationRunning& t) const {
      return escapeLogText(t.bundleIdentifier) + " is running";
    }
    std::string operator()(const Trigger::ApplicationFrontmost& t) const {
      return escapeLogText(t.bundleIdentifier) + " is in front";
    }
    std::string operator()(const Trigger::ExternalDisplayConnected&) const {
      return "an external display is connected";
    }
    std::string operator()(const Trigger::VolumeMounted& t) const {
      return "the volume " + escapeLogText(t.name) + " is mounted";
    }
    std::string operator()(const Trigger::PowerAdapterConnected&) const {
      return "the power adapter is connected";
    }
    std::string operator()(const Trigger::BatteryAtLeast& t) const {
      return "the battery is charged to at least " + std::to_string(t.percent) + "%";
    }
    std::string operator()(const Trigger::BetweenTimes& t) const {
      return "it is " + timeWindow(t);
    }
  };
  return std::visit(Words{}, trigger.value());
}

namespace {

// What a trigger's condition no longer being met reads as: "zzwaiter is no longer running".
std::string describeTriggerEnded(const Trigger& trigger) {
  struct Words {
    std::string operator()(const Trigger::ApplicationRunning& t) const {
      return escapeLogText(t.bundleIdentifier) + " is no longer running";
    }
    std::string operator()(const Trigger::ApplicationFrontmost& t) const {
      return escapeLogText(t.bundleIdentifier) + " is no longer in front";
    }
    std::string operator()(const Trigger::ExternalDisplayConnected&) const {
      return "no external display is connected any more";
    }
    std::string operator()(const Trigger::VolumeMounted& t) const {
      return "the volume " + escapeLogText(t.name) + " is no longer mounted";
    }
    std::string operator()(const Trigger::PowerAdapterConnected&) const {
      return "the power adapter is no longer connected";
    }
    std::string operator()(const Trigger::BatteryAtLeast& t) const {
      return "the battery is charged to less than " + std::to_string(t.percent) + "%";
    }
    std::string operator()(const Trigger::BetweenTimes& t) const {
      return "it is no longer " + timeWindow(t);
    }
  };
  return std::visit(Words{}, trigger.value());
}

// A clause about `trigger` as a sentence's start: capitalised, unless it starts with an
// application's identifier, which is written as it is.
std::string openingClause(const Trigger& trigger, std::string clause) {
  const bool identifierFirst =
      std::holds_alternative<Trigger::ApplicationRunning>(trigger.value()) ||
      std::holds_alternative<Trigger::ApplicationFrontmost>(trigger.value());
  if (!identifierFirst && !clause.empty() && clause[0] >= 'a' && clause[0] <= 'z')
    clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
  return clause;
}

}  // namespace

Notice sessionExpiredNotice() {
  return {NoticeKind::sessionEnded, "Stopped keeping this computer awake",
          "The session you started has ended."};
}

Notice batteryStoppedNotice(NoticeKind kind, const SystemSnapshot& snapshot,
                            const BatteryRule& rule) {
  std::string body =
      rule.stopOnBattery && !snapshot.onACPower
          ? std::string("The computer is running on battery.")
          : "The battery is at " + std::to_string(snapshot.batteryPercent.value_or(0)) +
                " %, below the " + std::to_string(rule.stopBelowPercent) + " % you set.";
  return {kind, "Stopped keeping this computer awake", std::move(body)};
}

Notice triggerStartedNotice(const std::vector<Trigger>& holding) {
  std::string body = holding.empty()
                         ? std::string("A trigger holds")
                         : openingClause(holding.front(), describeTrigger(holding.front()));
  if (holding.size() == 2) body += " (and 1 more trigger)";
  if (holding.size() > 2) body += " (and " + std::to_string(holding.size() - 1) + " more triggers)";
  body += ", so this computer stays awake.";
  return {NoticeKind::trigger, "Keeping this computer awake", std::move(body)};
}

Notice triggerStoppedNotice(const Trigger& trigger) {
  return {NoticeKind::trigger, "Stopped keeping this computer awake",
          openingClause(trigger, describeTriggerEnded(trigger)) +
              ", so this computer may sleep again."};
}

Notice lidOptionNotice(LidHelperStatus status) {
  return {NoticeKind::lidOption, "Cannot keep this computer awake with the lid closed",
          status == LidHelperStatus::missing
              ? "The lid helper is not installed. Install the tarnwick-lid package, then open "
                "Tarnwick Lid."
              : "The lid helper is installed but does not pass the lease on. Open Tarnwick Lid "
                "and install it again."};
}
// "Commands kept awake for: make -j4 (process 1234, 4 min left); sleep 60 (process 99).", or
// empty while no run holds.
std::string runsLine(const CompanionState& state) {
  if (state.runs.empty()) return {};
  std::string line = "Commands kept awake for: ";
  for (std::size_t i = 0; i < state.runs.size(); ++i) {
    const RunHold& run = state.runs[i];
    line += (i == 0 ? "" : "; ") + commandLineText(run.command) + " (process " +
            std::to_string(run.pid);
    if (const auto deadline = run.session.ending.deadline(run.session.startedAt))
      line += ", " + span(secondsBetween(*deadline, state.now)) + " left";
    line += ")";
  }
  return line + ".\n";
}

std::string describeState(const CompanionState& state) {
  std::string text = firstLine(state) + "\n" + secondLine(state) + "\n" + inhibitorLine(state);
  text += runsLine(state);
  // Kept awake by part only: the part missing is said.
  if (state.keepingAwake && !state.unheld.empty())
    text += "Not held: " + unheldParts(state.unheld) + ".\n";
  return text + lidLine(state);
}

std::string_view usageText() {
  return "usage: tarnwick --activate [--minutes=N] [--hours=N] [--until=H:MM]   (or --on)\n"
         "       tarnwick --deactivate | --off | --toggle | --status\n"
         "       (add --json for the state as one JSON object)\n"
         "       tarnwick 'tarnwick://activate?minutes=30'\n"
         "       tarnwick run [--minutes=N | --hours=N] -- COMMAND [ARGUMENT...]\n"
         "       tarnwick --settings    the settings file and the settings in force\n"
         "       tarnwick --set NAME=VALUE   change one setting (keepAwakeWithLidClosed=true)\n"
         "       tarnwick --serve       the per-user service (systemctl --user start tarnwick)\n"
         "       tarnwick -h | --help | --version\n";
}

std::string unreachableText(const SystemError& error) {
  if (error.code == std::errc::no_such_file_or_directory ||
      error.code == std::errc::connection_refused)
    return "The tarnwick service is not running; start it with: systemctl --user start "
           "tarnwick\n";
  // The service closes a connection unanswered when its peer is another user or the message is
  // not one it reads; the write or the read then fails.
  if (error.code == std::errc::connection_reset || error.code == std::errc::broken_pipe)
    return "The tarnwick service refused the command: it closed the connection without an "
           "answer (it serves only its own user, and only commands of its own version).\n";
  return "The tarnwick service did not answer: " + error.message() + "\n";
}

std::string connectionsFullText(std::size_t connections) {
  return "it serves " + std::to_string(connections) +
         " connections at once and all are taken; try again in a moment";
}

std::string followingFullText(std::size_t following) {
  return "it follows " + std::to_string(following) +
         " subscriptions and runs at once and all are taken; end one of them first";
}

std::string refusedText(std::string_view why) {
  // The reason comes from the service: one line whatever it holds.
  std::string line(why.substr(0, 300));
  std::ranges::replace_if(
      line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return "The tarnwick service refused the request: " + line + ".\n";
}

std::string describeSettings(const std::string& path, const std::optional<std::string>& problem,
                             const std::string& settingsJson) {
  std::string out = "Settings file: " + path + "\n";
  if (problem)
    out += "The file was refused (" + *problem + "); the last good settings stay in force:\n";
  else
    out += "Settings in force:\n";
  return out + settingsJson + "\n";
}

std::string unreadableText(std::string_view what, const std::string& why) {
  return "The tarnwick service's " + std::string(what) + " cannot be read: " + why + "\n";
}

std::string describeEnding(const SessionEnding& ending, Instant now) {
  const std::optional<Instant> deadline = ending.deadline(now);
  if (!deadline) return "with no end";
  if (ending.kind() == SessionEnding::Kind::after)
    return "for " + span(secondsBetween(*deadline, now));
  return "until " + localTime(*deadline, now);
}

namespace {

// A hold's end for scripts: "endsAt" in RFC 3339 and "secondsLeft" as a whole number, rounded up
// as the status line rounds; both null for a hold without end.
void putEnd(Json& json, std::optional<Instant> deadline, Instant now) {
  json["endsAt"] = deadline ? Json(formatInternetDate(*deadline)) : Json();
  json["secondsLeft"] = deadline ? Json(static_cast<std::int64_t>(
                                       std::ceil(std::max(0.0, secondsBetween(*deadline, now)))))
                                 : Json();
}

}  // namespace

Json describeStateAsJson(const CompanionState& state) {
  using Reason = AwakeDecision::Reason;
  // The holds that call for keeping awake, and when the last of them ends: never while one has no
  // end, triggers included.
  const bool sessionHolds = state.reason == Reason::manual && state.session;
  Json holds = Json::array();
  std::optional<Instant> last;
  bool endless = state.reason == Reason::trigger;
  const auto hold = [&](Json json, const Session& session) {
    const std::optional<Instant> deadline = session.ending.deadline(session.startedAt);
    endless |= !deadline;
    if (deadline && (!last || *last < *deadline)) last = deadline;
    putEnd(json, deadline, state.now);
    holds.push_back(std::move(json));
  };
  if (sessionHolds) hold({{"kind", "session"}}, *state.session);
  for (const RunHold& run : state.runs)
    hold({{"kind", "run"}, {"command", run.command}, {"pid", run.pid}}, run.session);
  if (state.reason == Reason::trigger)
    for (const Trigger& trigger : state.holdingTriggers)
      holds.push_back({{"kind", "trigger"}, {"trigger", trigger.toJson()}});
  Json end;
  putEnd(end, state.wanted() && !endless ? last : std::nullopt, state.now);
  Json triggers = Json::array();
  for (const Trigger& trigger : state.holdingTriggers) triggers.push_back(trigger.toJson());
  Json unheld = Json::array();
  for (const UnheldPart& part : state.unheld)
    unheld.push_back({{"part", part.part}, {"why", part.why}});
  // Runs alone keep awake: the reason is theirs.
  const bool runsAlone =
      !state.runs.empty() && state.reason != Reason::manual && state.reason != Reason::trigger;
  return Json{
      {"serviceRunning", true},
      {"awake", state.keepingAwake},
      {"reason", runsAlone ? std::string("run") : std::string(rawValue(state.reason))},
      {"holds", holds},
      {"unheld", unheld},
      {"policy", state.policy.toJson()},
      {"endsAt", end["endsAt"]},
      {"secondsLeft", end["secondsLeft"]},
      {"triggers", triggers},
      {"triggersSuppressed", state.triggersSuppressed},
      {"inhibitors", {{"system", state.inhibitors}, {"desktop", state.desktop.toJson()}}},
      {"lidLeaseGranted", state.lidLeaseHeld},
      {"lid", state.lid.toJson()},
      {"helper", rawValue(state.helper.value())},
      {"lastEnding", state.lastEnding ? Json(rawValue(*state.lastEnding)) : Json()},
      {"settingsProblem", state.settingsProblem ? Json(*state.settingsProblem) : Json()},
  };
}

std::string escapedMarkup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace tarnwick
