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

#include "companion/client/Translation.hpp"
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
  return localTimeText(format, local);
}

std::string number(long long value) {
  return std::to_string(value);
}

// "40 s", "29 min", "2 h 5 min", "47 h 59 min"; past 48 hours in days and hours: "3 days 4 h".
// Each unit rounds up, so a span never reads shorter than it is.
std::string span(Seconds seconds) {
  // Far beyond any session's end (a billion years), so the casts below stay in range.
  constexpr Seconds kLongest = 3.2e16;
  const auto whole =
      static_cast<long long>(std::ceil(seconds > 0 ? std::min(seconds, kLongest) : 0.0));
  // TRANSLATORS: a span of seconds, as in "40 s".
  if (whole < 60) return fill(tr("%s s"), {number(whole)});
  const long long minutes = (whole + 59) / 60;
  // TRANSLATORS: a span of minutes, as in "29 min".
  const auto inMinutes = [](long long count) { return fill(tr("%s min"), {number(count)}); };
  // TRANSLATORS: a span of hours, as in "2 h" or, with minutes after it, "2 h 5 min".
  const auto inHours = [](long long count) { return fill(tr("%s h"), {number(count)}); };
  if (minutes < 60) return inMinutes(minutes);
  if (minutes <= 48LL * 60) {
    std::string text = inHours(minutes / 60);
    if (minutes % 60 != 0) text += " " + inMinutes(minutes % 60);
    return text;
  }
  const long long hours = (minutes + 59) / 60;
  const auto days = static_cast<unsigned long>(hours / 24);
  std::string text = fill(trCount("%s day", "%s days", days), {number(hours / 24)});
  if (hours % 24 != 0) text += " " + inHours(hours % 24);
  return text;
}

// "09:00"; a minute outside the day as its number.
std::string minuteOfDay(std::int64_t minute) {
  if (minute < 0 || minute > std::int64_t{24} * 60)
    return fill(tr("minute %s"), {std::to_string(minute)});
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d", static_cast<int>(minute / 60),
                static_cast<int>(minute % 60));
  return text.data();
}

// "Mon" (1 is Sunday), in the person's LC_TIME.
std::string weekdayName(std::int64_t weekday) {
  if (weekday < 1 || weekday > 7) return fill(tr("day %s"), {std::to_string(weekday)});
  tm day{};
  day.tm_wday = static_cast<int>(weekday - 1);
  return localTimeText("%a", day);
}

// "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  if (items.empty()) return {};
  std::string text = items.front();
  for (std::size_t i = 1; i + 1 < items.size(); ++i) text += tr(", ") + items[i];
  // TRANSLATORS: the last two items of a list, as in "idle, sleep and shutdown".
  if (items.size() > 1) text = fill(tr("%1$s and %2$s"), {text, items.back()});
  return text;
}

// "a trigger holds (an external display is connected)", "triggers hold (…; …)".
std::string holdingPart(const std::vector<Trigger>& triggers) {
  if (triggers.empty()) return tr("the triggers hold");
  std::string clauses;
  for (std::size_t i = 0; i < triggers.size(); ++i)
    clauses += (i == 0 ? "" : "; ") + describeTrigger(triggers[i]);
  // TRANSLATORS: what holds, after "Keeping awake: "; the clauses say what each trigger looks at.
  return fill(trCount("a trigger holds (%s)", "triggers hold (%s)", triggers.size()), {clauses});
}

// "the login manager (no system bus) and the desktop (refused)": the parts not held, and why.
std::string unheldParts(const std::vector<UnheldPart>& unheld) {
  std::vector<std::string> parts;
  for (const UnheldPart& part : unheld)
    parts.push_back(fill(part.part == "system" ? tr("the login manager's locks (%s)")
                                               : tr("the desktop's inhibitors (%s)"),
                         {escapeLogText(part.why)}));
  return listed(parts);
}

std::string firstLine(const CompanionState& state) {
  using Reason = AwakeDecision::Reason;
  if (!state.keepingAwake && !state.unheld.empty())
    return fill(tr("Not keeping awake: nothing could hold it; not held: %s."),
                {unheldParts(state.unheld)});
  if (state.keepingAwake && state.reason == Reason::manual && state.session) {
    const auto deadline = state.session->ending.deadline(state.session->startedAt);
    if (!deadline) return tr("Keeping awake until you deactivate it.");
    // TRANSLATORS: the time the session ends, then how long is left: "17:30", "29 min".
    return fill(tr("Keeping awake until %1$s (%2$s left)."),
                {localTime(*deadline, state.now), span(secondsBetween(*deadline, state.now))});
  }
  if (state.keepingAwake && state.reason == Reason::trigger)
    return fill(tr("Keeping awake: %s."), {holdingPart(state.holdingTriggers)});
  if (state.keepingAwake && !state.runs.empty()) {
    if (state.runs.size() > 1)
      return fill(trCount("Keeping awake while %s command runs.",
                          "Keeping awake while %s commands run.", state.runs.size()),
                  {std::to_string(state.runs.size())});
    // TRANSLATORS: the command line of the one command run through "tarnwick run".
    return fill(tr("Keeping awake while %s runs."), {commandLineText(state.runs.front().command)});
  }
  if (state.reason == Reason::suppressed)
    return fill(tr("Not keeping awake: switched off while %s; the triggers act again once they no "
                   "longer hold."),
                {holdingPart(state.holdingTriggers)});
  if (state.reason == Reason::stoppedByBattery)
    return tr("Not keeping awake: the battery rule stops it.");
  if (state.lastEnding == Reason::stoppedByBattery)
    return tr("Not keeping awake: the battery rule ended the session.");
  if (state.lastEnding == Reason::expired) return tr("Not keeping awake: the session has ended.");
  if (state.reason == Reason::manual) return tr("Keeping nothing awake: the policy's mode is off.");
  return tr("Not keeping awake.");
}

// The lease as granted, and what the helper's status says becomes of it: the lid is never said to
// be held, since only the helper, when its conditions hold, can hold it.
std::string lidPart(const CompanionState& state) {
  const bool held = state.lidLeaseHeld;
  switch (state.helper.value()) {
    case LidHelperStatus::missing:
      return held ? tr("lid lease granted, but the closed-lid helper is not installed")
                  : tr("no lid lease; the closed-lid helper is not installed");
    case LidHelperStatus::installedButNotRelaying:
      return held
                 ? tr("lid lease granted; the closed-lid helper is installed but receives no lease")
                 : tr("no lid lease; the closed-lid helper is installed but receives no lease");
    case LidHelperStatus::working:
      return held ? tr("lid lease granted to the closed-lid helper")
                  : tr("no lid lease; the closed-lid helper is installed");
  }
  return held ? tr("lid lease granted") : tr("no lid lease");
}

// What the policy keeps awake, in words: held now, or what activating would hold.
std::string policyPart(const CompanionState& state) {
  const AwakePolicy& policy = state.policy;
  if (policy.mode == AwakeMode::off) return tr("Keeping nothing awake");
  const bool system = policy.mode == AwakeMode::systemOnly;
  std::string text = state.keepingAwake
                         ? (system ? tr("Keeping the system awake")
                                   : tr("Keeping the system and the display awake"))
                         : (system ? tr("Activating keeps the system awake")
                                   : tr("Activating keeps the system and the display awake"));
  if (policy.stayAwakeWithDisplayOff) text += tr(", even with the display off");
  // The disk is never kept from idling here (the login manager has no such lock), whatever the
  // policy asks.
  return text;
}

// "idle", "idle and sleep", "idle, sleep and handle-lid-switch".
std::string kindsInWords(const std::vector<std::string>& kinds) {
  std::vector<std::string> words;
  for (const std::string& kind : kinds) words.push_back(escapeLogText(kind));
  return listed(words);
}

std::string secondLine(const CompanionState& state) {
  // TRANSLATORS: what is kept awake, then what becomes of the lid.
  std::string line = fill(tr("%1$s; %2$s."), {policyPart(state), lidPart(state)});
  if (state.settingsProblem)
    line += fill(tr(" Settings refused: %s"), {escapeLogText(*state.settingsProblem)});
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
  // TRANSLATORS: the kinds are the desktop's and the login manager's own names ("idle", "sleep").
  const std::string desktopKinds = fill(
      trCount("the desktop's %s inhibitor", "the desktop's %s inhibitors", desktop.kinds.size()),
      {kindsInWords(desktop.kinds)});
  const std::string systemKinds =
      fill(trCount("the login manager's %s lock", "the login manager's %s locks", system.size()),
           {kindsInWords(system)});
  const std::string holder = escapeLogText(desktop.holder);
  std::string line;
  // TRANSLATORS: the holder is the desktop's session manager as it names itself ("the GNOME
  // session").
  if (!desktop.kinds.empty() && !system.empty())
    line = fill(tr("Inhibitors in force: %1$s and the system (%2$s; %3$s)."),
                {holder, desktopKinds, systemKinds});
  else if (!desktop.kinds.empty())
    line = fill(tr("Inhibitors in force: %1$s only (%2$s)."), {holder, desktopKinds});
  else if (!system.empty())
    line = fill(tr("Inhibitors in force: the system only (%s)."), {systemKinds});
  else
    line = tr("Inhibitors in force: none.");
  if (desktop.refusal)
    line += fill(tr(" The desktop refused: %s."), {escapeLogText(*desktop.refusal)});
  return line + "\n";
}

// The desktop's power manager as a person reads its name.
std::string lidActorWords(const LidHandling& lid) {
  if (lid.actor == "loginManager") return tr("the login manager");
  if (lid.actor == "kde") return tr("KDE's power management");
  if (lid.actor == "xfce") return tr("Xfce's power manager");
  if (lid.actor == "mate") return tr("MATE's power manager");
  if (lid.actor == "cinnamon") return tr("Cinnamon's power manager");
  if (lid.actor == "lxqt") return tr("LXQt's power management");
  return lid.holder.empty() ? std::string(tr("another program")) : escapeLogText(lid.holder);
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
  // TRANSLATORS: the first placeholder of these is who acts on the lid ("The login manager",
  // "KDE's power management"); 'do nothing' is the desktop's own name of that lid action.
  if (lid.done == "notNeeded")
    return fill(tr("%s acts on the lid; the closed-lid helper keeps it from suspending, and a "
                   "closed lid locks the session."),
                {who}) +
           "\n";
  if (lid.done == "leftAlone")
    return fill(tr("%s acts on the lid; its lid action is 'do nothing' while the lease holds, and "
                   "a closed lid locks the session."),
                {who}) +
           "\n";
  if (lid.problem)
    return fill(tr("%1$s acts on the lid and may ask for an administrator password to suspend "
                   "(its lid action could not be changed: %2$s)."),
                {who, escapeLogText(*lid.problem)}) +
           "\n";
  return fill(tr("%s acts on the lid and may ask for an administrator password to suspend."),
              {who}) +
         "\n";
}

// "between 9:00 and 17:00 on Monday, Friday".
std::string timeWindow(const Trigger::BetweenTimes& t) {
  const std::string hours = minuteOfDay(t.startMinute);
  const std::string until = minuteOfDay(t.endMinute);
  if (t.weekdays.empty()) return fill(tr("between %1$s and %2$s"), {hours, until});
  std::string days;
  for (const std::int64_t day : t.weekdays) days += (days.empty() ? "" : ", ") + weekdayName(day);
  // TRANSLATORS: two times of day, then the weekdays: "between 09:00 and 17:00 on Mon, Fri".
  return fill(tr("between %1$s and %2$s on %3$s"), {hours, until, days});
}

}  // namespace

std::string describeLidHandling(const CompanionState& state) {
  return lidLine(state);
}

std::string describeTrigger(const Trigger& trigger) {
  struct Words {
    std::string operator()(const Trigger::ApplicationRunning& t) const {
      return fill(tr("%s is running"), {escapeLogText(t.bundleIdentifier)});
    }
    std::string operator()(const Trigger::ApplicationFrontmost& t) const {
      return fill(tr("%s is in front"), {escapeLogText(t.bundleIdentifier)});
    }
    std::string operator()(const Trigger::ExternalDisplayConnected&) const {
      return tr("an external display is connected");
    }
    std::string operator()(const Trigger::VolumeMounted& t) const {
      return fill(tr("the volume %s is mounted"), {escapeLogText(t.name)});
    }
    std::string operator()(const Trigger::PowerAdapterConnected&) const {
      return tr("the power adapter is connected");
    }
    std::string operator()(const Trigger::BatteryAtLeast& t) const {
      return fill(tr("the battery is charged to at least %s%%"), {std::to_string(t.percent)});
    }
    std::string operator()(const Trigger::BetweenTimes& t) const {
      return fill(tr("it is %s"), {timeWindow(t)});
    }
  };
  return std::visit(Words{}, trigger.value());
}

namespace {

// What a trigger's condition no longer being met reads as: "zzwaiter is no longer running".
std::string describeTriggerEnded(const Trigger& trigger) {
  struct Words {
    std::string operator()(const Trigger::ApplicationRunning& t) const {
      return fill(tr("%s is no longer running"), {escapeLogText(t.bundleIdentifier)});
    }
    std::string operator()(const Trigger::ApplicationFrontmost& t) const {
      return fill(tr("%s is no longer in front"), {escapeLogText(t.bundleIdentifier)});
    }
    std::string operator()(const Trigger::ExternalDisplayConnected&) const {
      return tr("no external display is connected any more");
    }
    std::string operator()(const Trigger::VolumeMounted& t) const {
      return fill(tr("the volume %s is no longer mounted"), {escapeLogText(t.name)});
    }
    std::string operator()(const Trigger::PowerAdapterConnected&) const {
      return tr("the power adapter is no longer connected");
    }
    std::string operator()(const Trigger::BatteryAtLeast& t) const {
      return fill(tr("the battery is charged to less than %s%%"), {std::to_string(t.percent)});
    }
    std::string operator()(const Trigger::BetweenTimes& t) const {
      return fill(tr("it is no longer %s"), {timeWindow(t)});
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
  return {NoticeKind::sessionEnded, tr("Stopped keeping this computer awake"),
          tr("The session you started has ended.")};
}

Notice batteryStoppedNotice(NoticeKind kind, const SystemSnapshot& snapshot,
                            const BatteryRule& rule) {
  std::string body = rule.stopOnBattery && !snapshot.onACPower
                         ? std::string(tr("The computer is running on battery."))
                         : fill(tr("The battery is at %1$s %%, below the %2$s %% you set."),
                                {std::to_string(snapshot.batteryPercent.value_or(0)),
                                 std::to_string(rule.stopBelowPercent)});
  return {kind, tr("Stopped keeping this computer awake"), std::move(body)};
}

Notice triggerStartedNotice(const std::vector<Trigger>& holding) {
  std::string clause = holding.empty()
                           ? std::string(tr("A trigger holds"))
                           : openingClause(holding.front(), describeTrigger(holding.front()));
  const std::size_t more = holding.empty() ? 0 : holding.size() - 1;
  // TRANSLATORS: what the first trigger looks at, as a sentence's start: "zzwaiter is running".
  std::string body =
      more == 0
          ? fill(tr("%s, so this computer stays awake."), {clause})
          : fill(trCount("%1$s (and %2$s more trigger), so this computer stays awake.",
                         "%1$s (and %2$s more triggers), so this computer stays awake.", more),
                 {clause, std::to_string(more)});
  return {NoticeKind::trigger, tr("Keeping this computer awake"), std::move(body)};
}

Notice triggerStoppedNotice(const Trigger& trigger) {
  return {NoticeKind::trigger, tr("Stopped keeping this computer awake"),
          fill(tr("%s, so this computer may sleep again."),
               {openingClause(trigger, describeTriggerEnded(trigger))})};
}

Notice lidOptionNotice(LidHelperStatus status) {
  return {NoticeKind::lidOption, tr("Cannot keep this computer awake with the lid closed"),
          status == LidHelperStatus::missing
              ? tr("The lid helper is not installed. Install the tarnwick-lid package, then open "
                   "Tarnwick Lid.")
              : tr("The lid helper is installed but does not pass the lease on. Open Tarnwick Lid "
                   "and install it again.")};
}
// "Commands kept awake for: make -j4 (process 1234, 4 min left); sleep 60 (process 99).", or
// empty while no run holds.
std::string runsLine(const CompanionState& state) {
  if (state.runs.empty()) return {};
  std::string runs;
  for (std::size_t i = 0; i < state.runs.size(); ++i) {
    const RunHold& run = state.runs[i];
    const std::string command = commandLineText(run.command);
    const std::string pid = std::to_string(run.pid);
    runs += i == 0 ? "" : "; ";
    // TRANSLATORS: a command line, its process id and, in the second, the time it has left.
    if (const auto deadline = run.session.ending.deadline(run.session.startedAt))
      runs += fill(tr("%1$s (process %2$s, %3$s left)"),
                   {command, pid, span(secondsBetween(*deadline, state.now))});
    else
      runs += fill(tr("%1$s (process %2$s)"), {command, pid});
  }
  return fill(tr("Commands kept awake for: %s."), {runs}) + "\n";
}

std::string notHeldLine(const CompanionState& state) {
  if (!state.keepingAwake || state.unheld.empty()) return {};
  return fill(tr("Not held: %s."), {unheldParts(state.unheld)}) + "\n";
}

bool keepsNothingAwakeByPolicy(const CompanionState& state) {
  return firstLine(state) == tr("Keeping nothing awake: the policy's mode is off.");
}

std::string describeState(const CompanionState& state) {
  std::string text = firstLine(state) + "\n" + secondLine(state) + "\n" + inhibitorLine(state);
  text += runsLine(state);
  return text + notHeldLine(state) + lidLine(state);
}

std::string_view usageText() {
  // TRANSLATORS: the options and the URL are typed as they are; only the words around them are
  // the person's.
  return tr(
      "usage: tarnwick --activate [--minutes=N] [--hours=N] [--until=H:MM]   (or --on)\n"
      "       tarnwick --deactivate | --off | --toggle | --status\n"
      "       (add --json for the state as one JSON object)\n"
      "       tarnwick 'tarnwick://activate?minutes=30'\n"
      "       tarnwick run [--minutes=N | --hours=N] -- COMMAND [ARGUMENT...]\n"
      "       tarnwick --settings    the settings file and the settings in force\n"
      "       tarnwick --set NAME=VALUE   change one setting (keepAwakeWithLidClosed=true)\n"
      "       tarnwick --serve       the per-user service (systemctl --user start tarnwick)\n"
      "       tarnwick -h | --help | --version\n");
}

std::string unreachableText(const SystemError& error) {
  if (error.code == std::errc::no_such_file_or_directory ||
      error.code == std::errc::connection_refused)
    return std::string(tr("The tarnwick service is not running; start it with: systemctl --user "
                          "start tarnwick")) +
           "\n";
  // The service closes a connection unanswered when its peer is another user or the message is
  // not one it reads; the write or the read then fails.
  if (error.code == std::errc::connection_reset || error.code == std::errc::broken_pipe)
    return std::string(tr("The tarnwick service refused the command: it closed the connection "
                          "without an answer (it serves only its own user, and only commands of "
                          "its own version).")) +
           "\n";
  return fill(tr("The tarnwick service did not answer: %s"), {error.message()}) + "\n";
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
  return fill(tr("The tarnwick service refused the request: %s."), {line}) + "\n";
}

std::string describeSettings(const std::string& path, const std::optional<std::string>& problem,
                             const std::string& settingsJson) {
  std::string out = fill(tr("Settings file: %s"), {path}) + "\n";
  if (problem)
    out += fill(tr("The file was refused (%s); the last good settings stay in force:"), {*problem});
  else
    out += tr("Settings in force:");
  out += "\n";
  return out + settingsJson + "\n";
}

std::string unreadableText(std::string_view what, const std::string& why) {
  // The service's settings or its state.
  const char* pattern = what == "settings"
                            ? tr("The tarnwick service's settings cannot be read: %s")
                        : what == "state" ? tr("The tarnwick service's state cannot be read: %s")
                                          : "The tarnwick service's %1$s cannot be read: %2$s";
  return (what == "settings" || what == "state" ? fill(pattern, {why})
                                                : fill(pattern, {what, why})) +
         "\n";
}

std::string describeEnding(const SessionEnding& ending, Instant now) {
  const std::optional<Instant> deadline = ending.deadline(now);
  if (!deadline) return tr("with no end");
  if (ending.kind() == SessionEnding::Kind::after)
    return fill(tr("for %s"), {span(secondsBetween(*deadline, now))});
  return fill(tr("until %s"), {localTime(*deadline, now)});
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
