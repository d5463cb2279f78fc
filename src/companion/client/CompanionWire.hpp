// What the `tarnwick` command and the companion service say to each other on the service's
// socket: a command or a request for the settings, answered by the state or the settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/awake/AwakeDecision.hpp"
#include "core/awake/AwakePolicy.hpp"
#include "core/awake/Session.hpp"
#include "core/awake/Trigger.hpp"
#include "core/awake/URLCommand.hpp"
#include "core/base/JsonCoding.hpp"
#include "core/base/RawValue.hpp"
#include "core/base/Time.hpp"
#include "core/lid/LeaseRelay.hpp"

namespace tarnwick {

/// The service's socket, in the user's runtime directory.
inline constexpr std::string_view kCompanionServiceName = "tarnwick-companion";
/// Asks: a command as commandToJson writes it. Answered with kStateSelector.
inline constexpr std::string_view kCommandSelector = "command";
/// Asks: a run as runToJson writes it, for a command the asking process runs. Answered with
/// kStateSelector; the connection then stays open while the command runs. The run holds a hold of
/// its own, beside the manual session and the triggers, that ends when the connection closes (or
/// the run's time is up, or the battery rule stops it); it is never kept for the service's next
/// start.
inline constexpr std::string_view kRunSelector = "run";
/// Without payload, asks for the settings in force. With a payload, a CompanionSettings' JSON of at
/// most kMaximumSettingsLength bytes, asks to write it: the service decodes it as it decodes the
/// file and, when it decodes, changes in the file only the members that differ from the settings
/// in force, keeping the others; a file refused or changed since the service read it is kept.
/// Answered with kSettingsSelector either way: {"path", "settings" (those in force afterwards),
/// "problem" (why the file is refused, or null)}, and for a write "refused" too (why the payload
/// was not written, or null when it was).
inline constexpr std::string_view kSettingsSelector = "settings";
/// Asks to follow the state; no payload. Answered with kStateSelector at once, and again each time
/// the state changes (any part but the instant it was taken at), for as long as the connection is
/// open. A subscriber that leaves more than a few hundred kilobytes unread is disconnected.
inline constexpr std::string_view kSubscribeSelector = "subscribe";
/// Answers: a CompanionState's JSON.
inline constexpr std::string_view kStateSelector = "state";
/// Answers: the service cannot take the request now; the payload says which of its bounds was
/// reached, as connectionsFullText or followingFullText word it.
inline constexpr std::string_view kRefusedSelector = "refused";

/// {"command":"activate","ending":{…}} (instants as seconds since 1970), {"command":"toggle"}, …
std::string commandToJson(const URLCommand& command);
/// The command of a payload commandToJson wrote; nothing for anything else.
std::optional<URLCommand> commandFromJson(std::string_view payload);

/// What `tarnwick run` asks the service for.
struct RunStart {
  SessionEnding ending;
  /// The command line run, as given.
  std::vector<std::string> command;
  /// The process of `tarnwick run`, which waits for the command.
  std::int64_t pid;

  friend bool operator==(const RunStart&, const RunStart&) = default;
};

/// {"command":"activate","ending":{…},"run":{"command":[…],"pid":…}}: an activation, as
/// commandToJson writes it, with the command run.
std::string runToJson(const RunStart& run);
/// The run of a payload runToJson wrote; an activation without "run" is a run of no command
/// line and process 0. Nothing for anything else.
std::optional<RunStart> runFromJson(std::string_view payload);

/// A run's own hold, while it holds.
struct RunHold {
  std::vector<std::string> command;
  std::int64_t pid;
  /// The policy held, the run's ending and when the service took it.
  Session session;

  /// {"command":[…], "pid":…, "session":{…}}.
  Json toJson() const;
  /// Throws DecodingError.
  static RunHold fromJson(const JsonValue& value);

  friend bool operator==(const RunHold&, const RunHold&) = default;
};

/// A part of what keeps the computer awake that the holds call for and that is not held.
struct UnheldPart {
  /// "system": the login manager's locks; "desktop": the desktop's inhibitors.
  std::string part;
  /// Why, in the words of whoever refused.
  std::string why;

  friend bool operator==(const UnheldPart&, const UnheldPart&) = default;
};

/// `command` as one line for a person: its words joined by spaces, control characters escaped,
/// cut short past a hundred bytes.
std::string commandLineText(const std::vector<std::string>& command);

/// The desktop's inhibitors on the session bus, as the service holds them.
struct DesktopHold {
  /// The kinds held: "idle" (the display stays on), "suspend" (no suspend on idle).
  std::vector<std::string> kinds;
  /// Who holds them ("the GNOME session"); empty when nothing is held.
  std::string holder;
  /// Why the desktop refused an inhibitor asked for, while it does.
  std::optional<std::string> refusal;

  /// {"kinds":[…], "holder":"…", "refusal":null}.
  Json toJson() const;

  friend bool operator==(const DesktopHold&, const DesktopHold&) = default;
};

/// Who acts on a closed lid, and what the service did so that the desktop's power manager leaves
/// the lid alone while a lid lease is in force.
struct LidHandling {
  /// "loginManager", "kde", "xfce", "mate", "cinnamon", "lxqt" or "other"; empty before the service
  /// first looked.
  std::string actor;
  /// The name the one acting gave its lock ("PowerDevil"); empty for the login manager.
  std::string holder;
  /// "none": no lease in force; "notNeeded": the login manager acts, and the closed-lid helper's
  /// lock keeps it from suspending; "leftAlone": the desktop's lid action is 'do nothing' while
  /// the lease holds; "notChanged": nothing could be done, so the desktop may suspend, or ask for
  /// an administrator password to.
  std::string done = "none";
  /// Why it could not be changed, when changing it failed.
  std::optional<std::string> problem;

  /// {"actor":…, "holder":…, "done":…, "problem":… or null}.
  Json toJson() const;
  /// Throws DecodingError.
  static LidHandling fromJson(const JsonValue& value);

  friend bool operator==(const LidHandling&, const LidHandling&) = default;
};

/// The companion's state after a command or a poll, as the command prints it.
struct CompanionState {
  Instant now;
  /// A hold (the manual session, a run, the triggers) calls for keeping awake and something holds
  /// it: the login manager's locks or the desktop's inhibitors, one or both.
  bool keepingAwake;
  AwakeDecision::Reason reason;
  /// The policy held, or the one a session would hold when nothing is.
  AwakePolicy policy;
  std::optional<Session> session;
  /// The triggers that hold, when together they are satisfied; empty otherwise.
  std::vector<Trigger> holdingTriggers;
  /// Switched off while the triggers hold: they do not act until they no longer hold.
  bool triggersSuppressed;
  /// Why the last session ended by itself ("expired", "stoppedByBattery"), until the next one.
  std::optional<AwakeDecision::Reason> lastEnding;
  /// The login manager's inhibitor kinds held ("idle", "sleep").
  std::vector<std::string> inhibitors;
  /// A lid lease is out, renewed by the service.
  bool lidLeaseHeld;
  LidHelperStatus helper;
  /// Why the settings file was refused; the last good settings are in force meanwhile.
  std::optional<std::string> settingsProblem;
  /// The desktop's inhibitors, beside the login manager's.
  DesktopHold desktop;
  /// The runs that hold, in the order they began.
  std::vector<RunHold> runs = {};
  /// What the holds call for that is not held; every part when nothing holds.
  std::vector<UnheldPart> unheld = {};
  /// Who acts on the lid, and what was done about it.
  LidHandling lid = {};

  /// Whether a hold calls for keeping awake, held or not: `keepingAwake`, or parts of it unheld.
  bool wanted() const { return keepingAwake || !unheld.empty(); }

  Json toJson() const;
  /// Throws DecodingError.
  static CompanionState fromJson(const JsonValue& value);

  friend bool operator==(const CompanionState&, const CompanionState&) = default;
};

/// A decision's reason by its name ("manual", "stoppedByBattery").
template <>
struct RawValues<AwakeDecision::Reason> {
  static constexpr std::string_view typeName = "Reason";
  static constexpr std::array<std::pair<AwakeDecision::Reason, std::string_view>, 6> table{{
      // Nothing keeps awake: no session, no run, no trigger that holds.
      {AwakeDecision::Reason::idle, "none"},
      {AwakeDecision::Reason::manual, "manual"},
      {AwakeDecision::Reason::trigger, "trigger"},
      {AwakeDecision::Reason::stoppedByBattery, "stoppedByBattery"},
      {AwakeDecision::Reason::expired, "expired"},
      {AwakeDecision::Reason::suppressed, "suppressed"},
  }};
};

template <>
struct RawValues<LidHelperStatus::Value> {
  static constexpr std::string_view typeName = "LidHelperStatus";
  static constexpr std::array<std::pair<LidHelperStatus::Value, std::string_view>, 3> table{{
      {LidHelperStatus::missing, "missing"},
      {LidHelperStatus::installedButNotRelaying, "installedButNotRelaying"},
      {LidHelperStatus::working, "working"},
  }};
};

template <>
struct RawValues<URLCommand::Kind> {
  static constexpr std::string_view typeName = "Command";
  static constexpr std::array<std::pair<URLCommand::Kind, std::string_view>, 4> table{{
      {URLCommand::Kind::activate, "activate"},
      {URLCommand::Kind::deactivate, "deactivate"},
      {URLCommand::Kind::toggle, "toggle"},
      {URLCommand::Kind::status, "status"},
  }};
};

}  // namespace tarnwick
