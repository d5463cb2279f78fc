// The companion's step: settings, snapshot, decision, then the locks and the lease to match.
#include "companion/Companion.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <variant>

#include "companion/StepNotices.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

/// How the desktop knows the program: its desktop entry's name.
constexpr std::string_view kDesktopAppId = "tarnwick";

/// How the notification server names the program.
constexpr std::string_view kNotifyingAppName = "Tarnwick";

/// The parts of the machine the triggers look at.
MachineParts partsFor(const std::vector<Trigger>& triggers) {
  // Starts with nothing to look at, and each trigger can only add its part: one VolumeMounted and
  // one ApplicationRunning trigger leave externalDisplays false. Triggers of other kinds add none,
  // so a new kind that needs one of these parts must be added here.
  MachineParts parts{false, false, false};
  for (const Trigger& trigger : triggers) {
    const Trigger::Case& value = trigger.value();
    parts.runningApplications |= std::holds_alternative<Trigger::ApplicationRunning>(value);
    parts.externalDisplays |= std::holds_alternative<Trigger::ExternalDisplayConnected>(value);
    parts.mountedVolumes |= std::holds_alternative<Trigger::VolumeMounted>(value);
  }
  return parts;
}

}  // namespace

// Members are built in the order the class declares them, not the order written here. setup_ has
// to stay first, as the others read from it after the parameter was moved away, and sessionBus_
// has to precede the desktop's inhibitors and notifications, which are given it.
Companion::Companion(CompanionSetup setup)
    : setup_(std::move(setup)),
      settingsFile_(setup_.settingsPath, setup_.log),
      sessionStore_(setup_.sessionPath),
      sessionBus_(setup_.connectDesktop, setup_.log),
      desktop_(sessionBus_, std::string(kDesktopAppId), setup_.log),
      notifications_(sessionBus_, std::string(kNotifyingAppName), std::string(kDesktopAppId),
                     setup_.log),
      lidWarning_(setup_.lidWarningPath),
      lease_(setup_.grantLease, setup_.revokeLease, setup_.heartbeatInterval, setup_.log),
      lid_(setup_.lidActions, setup_.log) {
  settingsFile_.reload();
  // The stored session is taken as it is; one that ran out in the meantime is ended by the first
  // step, which also logs and saves that.
  session_ = sessionStore_.load(setup_.log);
}

Companion::~Companion() = default;

// Drops a message equal to the last one reported, so a failure that recurs at every step is logged
// once. Only direct repeats are dropped: A, A, B, A is logged as A, B, A. Lines sent straight to
// setup_.log do not count.
void Companion::report(const std::string& message) {
  if (message == lastLogged_) return;
  lastLogged_ = message;
  setup_.log(message);
}

void Companion::saveSession() {
  if (const std::optional<std::string> failed = sessionStore_.save(session_)) report(*failed);
}

CompanionState Companion::command(const URLCommand& command) {
  settingsFile_.reload();
  // This one snapshot serves both the look at what runs now and the step at the end, so both judge
  // the same instant and the same machine.
  const SystemSnapshot snapshot = setup_.snapshot(partsFor(settingsNow().triggers));
  const AwakeDecision before = decideAt(snapshot);
  // A session past its ending that no step has ended yet does not count as running, so a toggle
  // then starts a new one instead of switching off.
  const bool running = (session_ && !session_->hasExpired(snapshot.now)) ||
                       before.reason == AwakeDecision::Reason::trigger;
  const auto start = [&](const SessionEnding& ending) {
    // The session gets its own copy of the policy. Later changes to the settings reach it only
    // through writeSettings().
    AwakePolicy policy = settingsNow().policy;
    policy.mode = asSessionChoice(policy.mode);
    session_ = Session{policy, ending, snapshot.now};
    lastEnding_.reset();
    suppressTriggers_ = false;
    // A lease out was granted for the session this one replaces: the new one's goes out at once.
    lease_.replaceAtOnce();
    setup_.log("session started: " + URLCommand::activate(ending).url());
    saveSession();
  };
  // Ends the session; switching off while the triggers hold keeps them from acting until they no
  // longer do.
  const auto switchOff = [&] {
    if (session_) {
      session_.reset();
      setup_.log("session ended: deactivated");
      saveSession();
    }
    lastEnding_.reset();
    // Uses the decision made before the session was dropped. Without the suppression, triggers
    // that hold would keep the computer awake again in the very step that follows.
    if (before.triggersSatisfied && !suppressTriggers_) {
      suppressTriggers_ = true;
      setup_.log("triggers suppressed until they no longer hold");
    }
  };
  switch (command.kind()) {
    case URLCommand::Kind::activate:
      // Relies on an activate command carrying an ending; the other kinds never reach this
      // dereference.
      start(*command.sessionEnding());
      break;
    case URLCommand::Kind::deactivate:
      switchOff();
      break;
    case URLCommand::Kind::toggle:
      // A trigger that keeps awake counts as running too, so a toggle then suppresses the triggers
      // rather than adding a session.
      if (running) {
        switchOff();
      } else {
        start(SessionEnding::indefinite());
      }
      break;
    case URLCommand::Kind::status:
      break;
  }
  // A status command steps as a look, so the notices are not told that a command caused what this
  // step finds, such as a session that just expired.
  return stepAt(snapshot,
                command.kind() == URLCommand::Kind::status ? StepCause::look : StepCause::change);
}

CompanionState Companion::step() {
  settingsFile_.reload();
  return stepAt(setup_.snapshot(partsFor(settingsNow().triggers)), StepCause::look);
}

bool Companion::poll(bool followed) {
  settingsFile_.reload();
  // Lid settings left to put back (by an earlier run, or not yet) are worth a step too.
  const bool watching = session_ || !runs_.empty() || !settingsNow().triggers.empty() ||
                        lease_.out() || !inhibitors_.kinds().empty() ||
                        !desktop_.hold().kinds.empty() || lid_.unsettled();
  // Nothing to watch and nobody following: no snapshot is taken, and last_ stays as it was.
  if (!watching && !followed) return false;
  (void)stepAt(setup_.snapshot(partsFor(settingsNow().triggers)),
               followed ? StepCause::look : StepCause::poll);
  // The answer was worked out before the step. A poll that ends the last session still returns
  // true, and the next one returns false; a followed poll with nothing to watch steps but returns
  // false.
  return watching;
}

std::optional<CompanionState> Companion::lastState() const {
  if (!last_) return std::nullopt;
  CompanionState state = *last_;
  // Only this copy is refreshed; last_ keeps what the step saw, because the next step's notices
  // compare against it.
  state.desktop = desktop_.hold();
  state.settingsProblem = settingsFile_.problem();
  return state;
}

std::optional<std::string> Companion::writeSettings(std::string_view json) {
  // Reads the settings in force at each call, so the same lambda gives the old policy before the
  // write and the new one after the reload.
  const auto sessionPolicy = [this] {
    AwakePolicy policy = settingsNow().policy;
    policy.mode = asSessionChoice(policy.mode);
    return policy;
  };
  // A session of the settings' policy follows the policy written; one of another keeps its own.
  const AwakePolicy before = sessionPolicy();
  // A refusal leaves before the reload and the step, so the session stays as it is.
  if (std::optional<std::string> refused = settingsFile_.write(json)) return refused;
  settingsFile_.reload();
  // With old settings policy A and new policy B, a session of A moves to B, while a session of C
  // keeps C. When the write leaves the policy equal, nothing is saved again.
  if (session_ && session_->policy == before && sessionPolicy() != before) {
    session_->policy = sessionPolicy();
    setup_.log("session follows the settings' policy");
    saveSession();
  }
  (void)step();
  return std::nullopt;
}

AwakeDecision Companion::decideAt(const SystemSnapshot& snapshot) const {
  // Changes no state, which lets command() ask what holds before it acts and stepAt() decide again
  // afterwards. The suppression is passed in, and the answer still tells whether the triggers are
  // satisfied.
  return AwakeDecision::decide(session_, settingsNow().triggers, settingsNow().triggerMatch,
                               settingsNow().policy, settingsNow().batteryRule, snapshot,
                               suppressTriggers_, setup_.calendar);
}

CompanionState Companion::stepAt(const SystemSnapshot& snapshot, StepCause cause) {
  const AwakeDecision decision = decideAt(snapshot);
  using Reason = AwakeDecision::Reason;
  // Lifted only once the triggers stop holding, so they must hold anew before they act. The
  // decision above need not be repeated: with the triggers not satisfied, they have nothing to act
  // on in this step.
  if (suppressTriggers_ && !decision.triggersSatisfied) {
    suppressTriggers_ = false;
    setup_.log("triggers no longer hold: they act again");
  }
  std::optional<Reason> ended;
  // The decision keeps its reason after the session is gone, and the rest of the step works from
  // that. `ended` serves this step's notices alone, while lastEnding_ stays in the state until a
  // new session or a switch-off clears it.
  if (session_ &&
      (decision.reason == Reason::expired || decision.reason == Reason::stoppedByBattery)) {
    ended = decision.reason;
    lastEnding_ = decision.reason;
    session_.reset();
    setup_.log("session ended: " + std::string(rawValue(decision.reason)));
    saveSession();
  }

  // Spent runs go first, so that the holds read next, and the locks, flags and reason built from
  // them, belong to runs that go on.
  runs_.endSpent(snapshot, settingsNow().batteryRule, setup_.log);
  const std::vector<RunHold> runs = runs_.holds();
  const std::set<std::string> wanted = inhibitorKinds(decision.policy, snapshot.onACPower);
  // Kept for comparison with the kinds held once the locks are settled, so the log gets a line
  // when the set changes and not at every step.
  const std::set<std::string> before = heldLockKinds();
  const std::string why = decision.reason == Reason::trigger ? "a trigger holds" : "a session runs";
  std::optional<std::string> lockFailure;
  // Both calls are made before the loop body runs, so a failure for the session's locks does not
  // keep the runs from getting theirs. Each failure is reported, but the first is the one shown in
  // the state.
  for (const Result<void>& held : {inhibitors_.holdExactly(wanted, why, setup_.takeInhibitor),
                                   runs_.holdLocks(snapshot.onACPower, setup_.takeInhibitor)}) {
    if (held) continue;
    if (!lockFailure) lockFailure = held.error().message();
    report(failureLine("cannot take an inhibitor lock", held.error().message()));
  }
  std::uint32_t flags = desktopFlags(decision.policy);
  // The desktop is given one hold for everything, so the flags are united: 4 from the session and
  // 8 from a run make 12.
  for (const RunHold& run : runs) flags |= desktopFlags(run.session.policy);
  const bool decided = decision.policy.mode != AwakeMode::off;
  // One hold can give one reason. A trigger comes first, then the session; a run is named only
  // when the decision itself keeps nothing awake, and then it is the first of the runs.
  desktop_.holdExactly(
      flags,
      decision.reason == Reason::trigger
          ? "Keeping the computer awake while a trigger you set holds"
      : decided || runs.empty()
          ? "Keeping the computer awake for the session you started"
          : "Keeping the computer awake while " + commandLineText(runs.front().command) + " runs",
      snapshot.now);
  const std::set<std::string> after = heldLockKinds();
  // For the kinds "idle" and "sleep" the line reads "inhibiting idle sleep"; each kind brings its
  // own leading space.
  if (after != before) {
    std::string kinds;
    for (const std::string& kind : after) kinds += " " + kind;
    setup_.log(after.empty() ? std::string("inhibitors released") : "inhibiting" + kinds);
  }

  // Only a session started by hand gets a lease, and it is passed the time the session has left.
  // Triggers and runs do not get one, and once this condition no longer holds the lease is revoked
  // in the same step. A failure to keep it is reported and the step goes on.
  if (session_ && decision.reason == Reason::manual && settingsNow().keepAwakeWithLidClosed) {
    if (const Result<void> granted =
            lease_.keep(snapshot.now, session_->remaining(snapshot.now), settingsNow().lease);
        !granted)
      report(failureLine("cannot pass the lid lease on", granted.error().message()));
  } else {
    lease_.revoke();
  }

  // The helper's status is worth its look-up where it is shown, and while a lease is out, where
  // its failure to act is told.
  const bool lookUp = cause != StepCause::poll || lease_.out();
  // Without a look-up both facts read as false, so a plain poll can never make the warning memory
  // forget below. The lease was settled above, so one granted in this step already counts as out.
  const HelperFacts facts = lookUp ? setup_.helperFacts() : HelperFacts{false, false};
  if (facts.relayedCopyExists) lidWarning_.forget();
  const LidHelperStatus helper = lease_.helperStatus(snapshot.now, facts);
  // The lease is in force once the helper takes it: the desktop's own lid action then stands
  // aside, and comes back when it ends.
  lid_.follow(lease_.out() && helper == LidHelperStatus::working);
  const std::set<std::string> held = heldLockKinds();
  const DesktopHold desktopHeld = desktop_.hold();
  // What the holds call for and is not held: the locks of the login manager, or the inhibitors
  // the desktop refused. A desktop without such services is no part missing: the locks do it.
  std::vector<UnheldPart> unheld;
  // Joins what the runs want with what the decision wants. The result is compared with the locks
  // held by both together, so a kind one side lacks but the other holds is not missing.
  std::set<std::string> wantedLocks = runs_.wantedKinds(snapshot.onACPower);
  wantedLocks.insert(wanted.begin(), wanted.end());
  // The comparison needs sorted ranges, which both sets are. Wanting "idle" and "sleep" while
  // holding "idle" alone makes the system part unheld, with the first lock failure as its text if
  // there was one.
  if (!std::ranges::includes(held, wantedLocks))
    unheld.push_back({"system", lockFailure.value_or("the login manager's locks are not taken")});
  // Counts one inhibitor for each flag set: flags of 12 have two bits, so a single kind held is
  // too few. Without a refusal from the desktop the shortfall is not listed.
  if (desktopHeld.refusal &&
      desktopHeld.kinds.size() < static_cast<std::size_t>(std::popcount(flags)))
    unheld.push_back({"desktop", *desktopHeld.refusal});
  // Wanting to keep awake is not yet doing it: keepingAwake below also needs at least one lock or
  // desktop inhibitor really held. When nothing is wanted, the unheld parts are left out of the
  // state.
  const bool wantsAwake = decided || !runs.empty();
  CompanionState state{
      .now = snapshot.now,
      .keepingAwake = wantsAwake && (!held.empty() || !desktopHeld.kinds.empty()),
      .reason = decision.reason,
      .policy = decided         ? decision.policy
                : !runs.empty() ? runs.front().session.policy
                                : AwakePolicy{asSessionChoice(settingsNow().policy.mode),
                                              settingsNow().policy.preventDiskIdle,
                                              settingsNow().policy.stayAwakeWithDisplayOff,
                                              settingsNow().policy.holdScreensaver},
      .session = session_,
      .holdingTriggers =
          decision.triggersSatisfied ? holdingTriggers(snapshot) : std::vector<Trigger>{},
      .triggersSuppressed = suppressTriggers_,
      .lastEnding = lastEnding_,
      .inhibitors = std::vector<std::string>(held.begin(), held.end()),
      .lidLeaseHeld = lease_.out(),
      .helper = helper,
      .settingsProblem = settingsFile_.problem(),
      .desktop = desktopHeld,
      .runs = runs,
      .unheld = wantsAwake ? std::move(unheld) : std::vector<UnheldPart>{},
      .lid = lid_.handling(),
  };
  // Must come before last_ is replaced: notify() takes last_ by reference and compares it with the
  // new state.
  notify(last_, state, ended, snapshot, cause);
  last_ = state;
  return state;
}

void Companion::notify(const std::optional<CompanionState>& before, const CompanionState& after,
                       std::optional<AwakeDecision::Reason> ended, const SystemSnapshot& snapshot,
                       StepCause cause) {
  // A run's start counts as a command here, since startRun() steps with the same cause as a change
  // of the session.
  const StepFacts facts{.ended = ended,
                        .byCommand = cause == StepCause::change,
                        .lidOptionUntold = lidWarning_.untold(after.helper)};
  const std::vector<Notice> notices =
      stepNotices(before, after, facts, snapshot, settingsNow().batteryRule);
  // Remembered even when notifications are switched off, because the setting is looked at only
  // afterwards.
  if (std::ranges::any_of(notices, [](const Notice& n) { return n.kind == NoticeKind::lidOption; }))
    lidWarning_.told(after.helper);
  if (!settingsNow().showNotifications) return;
  for (const Notice& notice : notices) notifications_.show(notice);
}

std::vector<Trigger> Companion::holdingTriggers(const SystemSnapshot& snapshot) const {
  // Tests each trigger by itself and without regard to the suppression, so the state can list
  // triggers that hold but are kept from acting.
  std::vector<Trigger> holding;
  for (const Trigger& trigger : settingsNow().triggers)
    if (trigger.isSatisfied(snapshot, setup_.calendar)) holding.push_back(trigger);
  return holding;
}

std::pair<std::optional<RunHolds::Id>, CompanionState> Companion::startRun(const RunStart& run) {
  settingsFile_.reload();
  const SystemSnapshot snapshot = setup_.snapshot(partsFor(settingsNow().triggers));
  AwakePolicy policy = settingsNow().policy;
  policy.mode = asSessionChoice(policy.mode);
  RunHold hold{run.command, run.pid, Session{policy, run.ending, snapshot.now}};
  std::optional<RunHolds::Id> id;
  // A run that the battery rule stops, or whose ending has already passed, gets no hold and no id.
  // The step below is taken all the same, so the caller gets a current state either way.
  if (!settingsNow().batteryRule.shouldStop(snapshot) && !hold.session.hasExpired(snapshot.now)) {
    // Logged before the hold is moved into runs_, as the text is made from it.
    setup_.log("run hold started: " + runReason(hold));
    id = runs_.add(std::move(hold));
  }
  return {id, stepAt(snapshot, StepCause::change)};
}

bool Companion::endRun(RunHolds::Id id) {
  // An id whose hold is already gone, for example one spent in an earlier step, gives false and
  // logs nothing.
  if (!runs_.remove(id)) return false;
  setup_.log("run hold ended: its connection closed");
  return true;
}

std::set<std::string> Companion::heldLockKinds() const {
  // A kind held on both sides appears once: "idle" for the session and "idle" and "sleep" for a
  // run give two kinds. Releasing one side's lock therefore need not change this set.
  std::set<std::string> kinds = inhibitors_.kinds();
  kinds.merge(runs_.heldKinds());
  return kinds;
}

SettingsInForce Companion::settings() {
  // A changed file is read here without a step, so the locks follow the new settings at the next
  // one.
  settingsFile_.reload();
  return settingsFile_.inForce();
}

void Companion::stop() {
  // The lease goes before the desktop's lid action is put back, the same order as in a step.
  // Neither session_ nor its file is touched, which is what lets the next start load the session.
  lease_.revoke();
  lid_.follow(false);
  inhibitors_.releaseAll();
  runs_.releaseAll();
  desktop_.releaseAll();
}

}  // namespace tarnwick
