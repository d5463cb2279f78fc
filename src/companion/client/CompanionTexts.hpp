// What the companion says to a person: the state at a glance, and the command's usage, answers and
// failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "companion/client/Translation.hpp"
#include "core/awake/SystemSnapshot.hpp"
#include "platform/fd/Result.hpp"

namespace tarnwick {

/// How a person reads the state at a glance: two lines, then who holds the inhibitors and, while a
/// lid lease is in force, who acts on the lid and what was done; each ends in a line feed. Times
/// of day are in the local time zone (TZ, else the system's).
std::string describeState(const CompanionState& state);

/// The line of describeState that says which parts are not held while kept awake by the others,
/// or empty.
std::string notHeldLine(const CompanionState& state);

/// Whether describeState's first line says that the policy keeps nothing awake.
bool keepsNothingAwakeByPolicy(const CompanionState& state);

/// The command's usage text, ending in a line feed.
std::string_view usageText();

/// Why the command heard nothing from the service, whose socket gave `error`: one sentence,
/// ending in a line feed.
std::string unreachableText(const SystemError& error);

/// Why the service cannot take a request now, as it says in its refusal: every connection it
/// serves at once is open (`connections` of them), or every subscription and run it follows at
/// once (`following` of them). One clause, without a full stop.
std::string connectionsFullText(std::size_t connections);
std::string followingFullText(std::size_t following);
/// The service refused a request for the reason `why` its refusal gave: one sentence, ending in a
/// line feed.
std::string refusedText(std::string_view why);

/// The service answered with something other than what the command asked for.
inline constexpr std::string_view kUnexpectedAnswerText =
    forCatalogue("The tarnwick service gave an answer this program cannot read.\n");

/// The settings as "--settings" shows them: the file at `path`, why it was refused when it was
/// (`problem`), and the settings in force as `settingsJson`; each part ends in a line feed.
std::string describeSettings(const std::string& path, const std::optional<std::string>& problem,
                             const std::string& settingsJson);

/// The service's `what` ("settings", "state") that the command cannot read, and `why`.
std::string unreadableText(std::string_view what, const std::string& why);

/// Who acts on the lid while the lid lease is in force and what was done about it, as the last line
/// of describeState() gives it ("KDE's power management acts on the lid; …\n"); empty otherwise.
std::string describeLidHandling(const CompanionState& state);

/// The state as one JSON object for scripts, its values raw: "serviceRunning" (true), "awake"
/// (something holds), "reason" ("run" while runs alone keep awake), "holds" (the session, each run
/// with its "command" and "pid", each trigger that holds; with "endsAt" and "secondsLeft" where
/// they end), "unheld" (the parts not held: "part" and "why"), "policy", "endsAt" (RFC 3339,
/// UTC) and "secondsLeft" (a whole number of seconds, rounded up) when the last hold ends (null
/// while one has no end), "triggers" (those that hold), "triggersSuppressed", "inhibitors" (the
/// login manager's kinds held as "system", and the desktop's as "desktop": its kinds, holder and
/// refusal), "lidLeaseGranted", "lid" (who acts on the lid and what was done: LidHandling's
/// JSON), "helper", "lastEnding" and "settingsProblem" (null when none).
Json describeStateAsJson(const CompanionState& state);

/// What `trigger` looks at, as a clause: "an external display is connected", "the volume Backup is
/// mounted".
std::string describeTrigger(const Trigger& trigger);

/// The kinds of news the desktop's notifications carry; the latest of a kind replaces the one
/// before it.
enum class NoticeKind : std::uint8_t { sessionEnded, trigger, lidOption };
inline constexpr std::size_t kNoticeKinds = 3;

/// A notification's text, and its kind.
struct Notice {
  NoticeKind kind;
  std::string summary;
  std::string body;

  friend bool operator==(const Notice&, const Notice&) = default;
};

/// The session the person started has run out.
Notice sessionExpiredNotice();
/// The battery rule stopped keeping awake at `snapshot`: what `kind` (a session, or a trigger) kept
/// awake ended, and why ("The battery is at 9 %, below the 10 % you set.").
Notice batteryStoppedNotice(NoticeKind kind, const SystemSnapshot& snapshot,
                            const BatteryRule& rule);
/// The triggers that hold (never empty) began keeping awake: "zzwaiter is running, so this
/// computer stays awake."; with more, how many more.
Notice triggerStartedNotice(const std::vector<Trigger>& holding);
/// `trigger`, which kept awake, no longer holds: "zzwaiter is no longer running, so this computer
/// may sleep again."
Notice triggerStoppedNotice(const Trigger& trigger);
/// A session runs with the lid option on, and the helper, in `status`, cannot act on its lease:
/// what is wrong and how to put it right.
Notice lidOptionNotice(LidHelperStatus status);

/// `text` with "&", "<" and ">" as entities, for a place that reads markup (a notification's body,
/// the tray's tooltip): the names a trigger quotes (a volume's, an application's) are shown as
/// written, never as markup.
std::string escapedMarkup(std::string_view text);

/// How long a session with `ending` started at `now` keeps awake: "with no end", "for 30 min",
/// "until 17:30".
std::string describeEnding(const SessionEnding& ending, Instant now);

}  // namespace tarnwick
