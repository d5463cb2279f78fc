// The companion's state and its one step: decide whether to keep awake now, then hold or release
// the inhibitor locks and the lid lease to match. Not thread-safe: the service serialises calls.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "companion/CompanionSetup.hpp"
#include "companion/DesktopInhibitors.hpp"
#include "companion/DesktopNotifications.hpp"
#include "companion/Inhibitors.hpp"
#include "companion/LidActions.hpp"
#include "companion/LidLeaseGrant.hpp"
#include "companion/LidWarningMemory.hpp"
#include "companion/RunHolds.hpp"
#include "companion/SessionBusLink.hpp"
#include "companion/SessionStore.hpp"
#include "companion/SettingsFile.hpp"
#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/Session.hpp"
#include "core/awake/URLCommand.hpp"

namespace tarnwick {

class Companion {
 public:
  /// Reads the settings and the session kept by an earlier run; acts only at the first step.
  explicit Companion(CompanionSetup setup);
  ~Companion();
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  /// Applies `command` at the snapshot's instant, then steps. Activate starts a session of the
  /// settings' policy (its mode as a session choice) until the command's ending; deactivate ends
  /// the session and, while the triggers hold, suppresses them until they no longer do; toggle
  /// does the same while a session runs or a trigger keeps awake, and otherwise starts a session
  /// without end; status changes nothing.
  CompanionState command(const URLCommand& command);
  /// Rereads the settings when their file changed, takes a snapshot (of the parts of the machine
  /// the triggers look at) and decides; a session that
  /// expired or that the battery rule stops is ended; the inhibitors the decision's policy calls
  /// for are held and no others; a lid lease is granted, renewed every heartbeat interval or
  /// revoked. The state afterwards.
  CompanionState step();
  /// The service's periodic step: as step(), without the state, and the helper's status looked
  /// up only while a lid lease is out or `followed` (someone follows the state). With no session,
  /// no triggers and nothing held there is nothing a snapshot could change, and none is taken
  /// unless `followed`. Whether there was anything to watch: when not, only a command or new
  /// settings can change that.
  bool poll(bool followed = false);
  /// The state of the latest step, with the desktop's inhibitors and the settings' problem as they
  /// are now (both change between steps); nothing before the first step.
  std::optional<CompanionState> lastState() const;
  /// Decodes `json` as the settings file is decoded and, when it decodes, writes it as the
  /// settings file, rereads it and steps; a session running with the settings' policy (its mode as
  /// a session choice) takes the policy written, its ending kept. Why it was not written (where in
  /// the document it is wrong, or the file's error), or nothing when it was.
  std::optional<std::string> writeSettings(std::string_view json);
  /// Starts a run's own hold of the settings' policy (its mode as a session choice) until the
  /// run's ending, beside the session and the triggers, then steps. The hold's id, unless the
  /// battery rule stops it at once, and the state afterwards.
  std::pair<std::optional<RunHolds::Id>, CompanionState> startRun(const RunStart& run);
  /// Ends the run's hold `id`, its locks released at once and the rest at the next step; whether
  /// it still held.
  bool endRun(RunHolds::Id id);
  SettingsInForce settings();
  /// Revokes the lid lease, puts the desktop's lid settings back and releases the inhibitors, as
  /// the service ends. The session is kept for the next run.
  void stop();
  /// The session-bus connection to poll, while there is one.
  std::optional<pollfd> desktopWatch() const { return sessionBus_.watch(); }
  /// Reads what the session bus sent: the notifications' answers reach them, and the desktop's
  /// inhibitors follow its services (over a new connection, once the bus ended the old one).
  void serveDesktop(Instant now) { desktop_.serve(now); }
  /// Whether the desktop has yet to answer for its inhibitors.
  bool desktopAsking() const { return desktop_.asking(); }
  /// When serveDesktop() has asks to make that wait for their turn; nothing when none waits.
  std::optional<Instant> desktopDue() const { return desktop_.askDue(); }
  /// The lid's connection to poll, while a lid lease is in force.
  std::optional<pollfd> lidWatch() const { return lid_.lidWatch(); }
  /// Reads the lid's news: a lid closed while a lid lease is in force locks the session.
  void serveLid() { lid_.serveLid(); }

 private:
  /// Keeps the session for the next run, or drops it when there is none; a failure is reported.
  void saveSession();
  void report(const std::string& message);
  /// The login manager's lock kinds held, for the session and the triggers or for a run.
  std::set<std::string> heldLockKinds() const;
  AwakeDecision decideAt(const SystemSnapshot& snapshot) const;
  /// The triggers that hold at `snapshot`, in the settings' order.
  std::vector<Trigger> holdingTriggers(const SystemSnapshot& snapshot) const;
  /// What a step is for.
  enum class StepCause {
    /// A command that changes the session (on, off, toggle): the person sees what it did.
    change,
    /// A look at the state, asked for: the helper's status is looked up.
    look,
    /// A poll: the helper's status is looked up only while a lid lease is out.
    poll,
  };
  /// The step at `snapshot`.
  CompanionState stepAt(const SystemSnapshot& snapshot, StepCause cause);
  /// Tells the person, when the settings let it, what the step from `before` to `after` did by
  /// itself: a session that `ended` there, a trigger's keeping awake that began or ended, a lid
  /// option that cannot act.
  void notify(const std::optional<CompanionState>& before, const CompanionState& after,
              std::optional<AwakeDecision::Reason> ended, const SystemSnapshot& snapshot,
              StepCause cause);
  /// The settings in force, as last read.
  const CompanionSettings& settingsNow() const { return settingsFile_.settings(); }

  CompanionSetup setup_;
  SettingsFile settingsFile_;
  SessionStore sessionStore_;
  std::optional<Session> session_;
  std::optional<AwakeDecision::Reason> lastEnding_;
  /// Set by switching off while the triggers hold; cleared once they no longer do, or by a new
  /// session.
  bool suppressTriggers_ = false;
  HeldInhibitors inhibitors_;
  /// The runs' own holds, each with its locks.
  RunHolds runs_;
  /// The one session-bus connection, shared by the desktop's inhibitors and notifications.
  SessionBusLink sessionBus_;
  DesktopInhibitors desktop_;
  DesktopNotifications notifications_;
  std::optional<CompanionState> last_;
  /// The lid option's failure last told, so that it is told once per login and state.
  LidWarningMemory lidWarning_;
  LidLeaseGrant lease_;
  /// The desktop's own lid action, left alone while the lease is in force.
  LidActions lid_;
  std::string lastLogged_;
};

}  // namespace tarnwick
