// The companion's step: settings, snapshot, decision, then the locks and the lease to match.
#include "companion/Companion.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <variant>

#include "companion/StepNotices.hpp"
#include "core/base/InternetDate.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

/// How the desktop knows the program: its desktop entry's name.
constexpr std::string_view kDesktopAppId = "tarnwick";

/// The most bytes a settings or session file may hold.
constexpr std::size_t kMaximumFileSize = std::size_t{64} * 1024;

constexpr DateCoding kSessionDates = DateCoding::secondsSince1970;

/// How the notification server names the program.
constexpr std::string_view kNotifyingAppName = "Tarnwick";

/// The parts of the machine the triggers look at.
MachineParts partsFor(const std::vector<Trigger>& triggers) {
  MachineParts parts{false, false, false};
  for (const Trigger& trigger : triggers) {
    const Trigger::Case& value = trigger.value();
    parts.runningApplications |= std::holds_alternative<Trigger::ApplicationRunning>(value);
    parts.externalDisplays |= std::holds_alternative<Trigger::ExternalDisplayConnected>(value);
    parts.mountedVolumes |= std::holds_alternative<Trigger::VolumeMounted>(value);
  }
  return parts;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

Companion::Companion(CompanionSetup setup)
    : setup_(std::move(setup)),
      desktop_(setup_.connectDesktop, std::string(kDesktopAppId), setup_.log),
      notifications_([this] { return desktop_.connection(); }, std::string(kNotifyingAppName),
                     std::string(kDesktopAppId), setup_.log) {
  desktop_.onNotified([this](const NotificationReply& reply) { notifications_.replied(reply); });
  reloadSettings();
  loadSession();
}

Companion::~Companion() = default;

void Companion::report(const std::string& message) {
  if (message == lastLogged_) return;
  lastLogged_ = message;
  setup_.log(message);
}

void Companion::reloadSettings() {
  struct stat status {};
  if (::stat(setup_.settingsPath.c_str(), &status) != 0) {
    if (settingsRead_ && !settingsFile_) return;
    settingsRead_ = true;
    settingsFile_.reset();
    if (errno == ENOENT) {
      settings_ = CompanionSettings::defaults();
      settingsProblem_.reset();
      setup_.log("no settings file at " + escapeLogText(setup_.settingsPath) +
                 ": the defaults apply");
    } else {
      settingsProblem_ = lastError(setup_.settingsPath).message();
      setup_.log(failureLine("settings refused, the last good ones stay", *settingsProblem_));
    }
    return;
  }
  if (settingsFile_ && sameFile(*settingsFile_, status)) return;
  settingsRead_ = true;
  settingsFile_ = status;
  const auto refuse = [&](const std::string& where) {
    settingsProblem_ = setup_.settingsPath + " at " + where;
    setup_.log(failureLine("settings refused, the last good ones stay", *settingsProblem_));
  };
  const Result<std::string> bytes =
      readFileAt(AT_FDCWD, setup_.settingsPath, kMaximumFileSize, Follow::links);
  if (!bytes) return refuse("the document: " + bytes.error().message());
  try {
    const Json json = parseJson(*bytes);
    settings_ = CompanionSettings::fromJson(JsonValue(json));
    settingsProblem_.reset();
    setup_.log("settings read from " + escapeLogText(setup_.settingsPath));
  } catch (const DecodingError& error) {
    refuse(describeDecodingError(error));
  }
}

void Companion::loadSession() {
  const Result<std::string> bytes =
      readFileAt(AT_FDCWD, setup_.sessionPath, kMaximumFileSize, Follow::links);
  if (!bytes) {
    if (bytes.error().code != std::errc::no_such_file_or_directory)
      setup_.log(failureLine("cannot read the session", bytes.error().message()));
    return;
  }
  try {
    const Json json = parseJson(*bytes);
    session_ = Session::fromJson(JsonValue(json), kSessionDates);
    setup_.log("session resumed from " + escapeLogText(setup_.sessionPath));
  } catch (const DecodingError& error) {
    setup_.log("session refused: " + escapeLogText(setup_.sessionPath) + " at " +
               escapeLogText(describeDecodingError(error)));
  }
}

void Companion::saveSession() {
  if (!session_) {
    if (::unlink(setup_.sessionPath.c_str()) != 0 && errno != ENOENT)
      report(failureLine("cannot remove the session", lastError(setup_.sessionPath).message()));
    return;
  }
  Result<void> written = preparePrivateFolderOf(setup_.sessionPath, ::getuid());
  if (written) written = replaceFile(setup_.sessionPath, session_->toJson(kSessionDates).dump());
  if (!written) report(failureLine("cannot keep the session", written.error().message()));
}

CompanionState Companion::command(const URLCommand& command) {
  reloadSettings();
  const SystemSnapshot snapshot = setup_.snapshot(partsFor(settings_.triggers));
  const AwakeDecision before = decideAt(snapshot);
  const bool running = (session_ && !session_->hasExpired(snapshot.now)) ||
                       before.reason == AwakeDecision::Reason::trigger;
  const auto start = [&](const SessionEnding& ending) {
    AwakePolicy policy = settings_.policy;
    policy.mode = asSessionChoice(policy.mode);
    session_ = Session{policy, ending, snapshot.now};
    lastEnding_.reset();
    suppressTriggers_ = false;
    // A lease out was granted for the session this one replaces: the new one's goes out at once.
    lastHeartbeat_.reset();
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
    if (before.triggersSatisfied && !suppressTriggers_) {
      suppressTriggers_ = true;
      setup_.log("triggers suppressed until they no longer hold");
    }
  };
  switch (command.kind()) {
    case URLCommand::Kind::activate:
      start(*command.sessionEnding());
      break;
    case URLCommand::Kind::deactivate:
      switchOff();
      break;
    case URLCommand::Kind::toggle:
      if (running) {
        switchOff();
      } else {
        start(SessionEnding::indefinite());
      }
      break;
    case URLCommand::Kind::status:
      break;
  }
  return stepAt(snapshot,
                command.kind() == URLCommand::Kind::status ? StepCause::look : StepCause::change);
}

CompanionState Companion::step() {
  reloadSettings();
  return stepAt(setup_.snapshot(partsFor(settings_.triggers)), StepCause::look);
}

bool Companion::poll(bool followed) {
  reloadSettings();
  const bool watching = session_ || !settings_.triggers.empty() || leaseOutSince_ ||
                        !inhibitors_.kinds().empty() || !desktop_.hold().kinds.empty();
  if (!watching && !followed) return false;
  (void)stepAt(setup_.snapshot(partsFor(settings_.triggers)),
               followed ? StepCause::look : StepCause::poll);
  return watching;
}

std::optional<CompanionState> Companion::lastState() const {
  if (!last_) return std::nullopt;
  CompanionState state = *last_;
  state.desktop = desktop_.hold();
  state.settingsProblem = settingsProblem_;
  return state;
}

std::optional<std::string> Companion::writeSettings(std::string_view json) {
  std::optional<CompanionSettings> settings;
  try {
    settings = CompanionSettings::fromJson(JsonValue(parseJson(json)));
  } catch (const DecodingError& error) {
    return describeDecodingError(error);
  }
  Result<void> written = preparePrivateFolderOf(setup_.settingsPath, ::getuid());
  if (written) written = replaceFile(setup_.settingsPath, settings->toJson().dump(2) + "\n");
  if (!written) {
    setup_.log(failureLine("cannot write the settings", written.error().message()));
    return written.error().message();
  }
  setup_.log("settings written to " + escapeLogText(setup_.settingsPath));
  (void)step();
  return std::nullopt;
}

AwakeDecision Companion::decideAt(const SystemSnapshot& snapshot) const {
  return AwakeDecision::decide(session_, settings_.triggers, settings_.triggerMatch,
                               settings_.policy, settings_.batteryRule, snapshot, suppressTriggers_,
                               setup_.calendar);
}

CompanionState Companion::stepAt(const SystemSnapshot& snapshot, StepCause cause) {
  const AwakeDecision decision = decideAt(snapshot);
  using Reason = AwakeDecision::Reason;
  if (suppressTriggers_ && !decision.triggersSatisfied) {
    suppressTriggers_ = false;
    setup_.log("triggers no longer hold: they act again");
  }
  std::optional<Reason> ended;
  if (session_ &&
      (decision.reason == Reason::expired || decision.reason == Reason::stoppedByBattery)) {
    ended = decision.reason;
    lastEnding_ = decision.reason;
    session_.reset();
    setup_.log("session ended: " + std::string(rawValue(decision.reason)));
    saveSession();
  }

  const std::set<std::string> wanted = inhibitorKinds(decision.policy, snapshot.onACPower);
  const std::set<std::string> before = inhibitors_.kinds();
  const std::string why = decision.reason == Reason::trigger ? "a trigger holds" : "a session runs";
  if (const Result<void> held = inhibitors_.holdExactly(wanted, why, setup_.takeInhibitor); !held)
    report(failureLine("cannot take an inhibitor lock", held.error().message()));
  desktop_.holdExactly(desktopFlags(decision.policy),
                       decision.reason == Reason::trigger
                           ? "Keeping the computer awake while a trigger you set holds"
                           : "Keeping the computer awake for the session you started",
                       snapshot.now);
  const std::set<std::string> after = inhibitors_.kinds();
  if (after != before) {
    std::string kinds;
    for (const std::string& kind : after) kinds += " " + kind;
    setup_.log(after.empty() ? std::string("inhibitors released") : "inhibiting" + kinds);
  }

  holdLease(snapshot,
            session_ && decision.reason == Reason::manual && settings_.keepAwakeWithLidClosed);

  // The helper's status is worth its look-up where it is shown, and while a lease is out, where
  // its failure to act is told.
  const bool lookUp = cause != StepCause::poll || leaseOutSince_;
  const HelperFacts facts = lookUp ? setup_.helperFacts() : HelperFacts{false, false};
  std::optional<Seconds> leaseOutFor;
  if (leaseOutSince_) leaseOutFor = secondsBetween(snapshot.now, *leaseOutSince_);
  const std::set<std::string> held = inhibitors_.kinds();
  CompanionState state{
      .now = snapshot.now,
      .keepingAwake = decision.policy.mode != AwakeMode::off,
      .reason = decision.reason,
      .policy = decision.policy.mode != AwakeMode::off
                    ? decision.policy
                    : AwakePolicy{asSessionChoice(settings_.policy.mode),
                                  settings_.policy.preventDiskIdle,
                                  settings_.policy.stayAwakeWithDisplayOff,
                                  settings_.policy.holdScreensaver},
      .session = session_,
      .holdingTriggers =
          decision.triggersSatisfied ? holdingTriggers(snapshot) : std::vector<Trigger>{},
      .triggersSuppressed = suppressTriggers_,
      .lastEnding = lastEnding_,
      .inhibitors = std::vector<std::string>(held.begin(), held.end()),
      .lidLeaseHeld = leaseOutSince_.has_value(),
      .helper = LidHelperStatus::judge(facts.dropBoxExists, facts.relayedCopyExists, leaseOutFor),
      .settingsProblem = settingsProblem_,
      .desktop = desktop_.hold(),
  };
  notify(last_, state, ended, snapshot, cause);
  last_ = state;
  return state;
}

void Companion::notify(const std::optional<CompanionState>& before, const CompanionState& after,
                       std::optional<AwakeDecision::Reason> ended, const SystemSnapshot& snapshot,
                       StepCause cause) {
  const StepFacts facts{.ended = ended,
                        .byCommand = cause == StepCause::change,
                        .lidOptionUntold = session_ && lidToldFor_ != session_};
  const std::vector<Notice> notices =
      stepNotices(before, after, facts, snapshot, settings_.batteryRule);
  if (std::ranges::any_of(notices, [](const Notice& n) { return n.kind == NoticeKind::lidOption; }))
    lidToldFor_ = session_;
  if (!settings_.showNotifications) return;
  for (const Notice& notice : notices) notifications_.show(notice);
}

std::vector<Trigger> Companion::holdingTriggers(const SystemSnapshot& snapshot) const {
  std::vector<Trigger> holding;
  for (const Trigger& trigger : settings_.triggers)
    if (trigger.isSatisfied(snapshot, setup_.calendar)) holding.push_back(trigger);
  return holding;
}

void Companion::holdLease(const SystemSnapshot& snapshot, bool wanted) {
  if (!wanted) {
    if (!leaseOutSince_) return;
    leaseOutSince_.reset();
    lastHeartbeat_.reset();
    const Result<void> revoked = setup_.revokeLease();
    setup_.log(revoked ? std::string("lid lease revoked")
                       : failureLine("lid lease revoked, but the relay was not told",
                                     revoked.error().message()));
    return;
  }
  if (lastHeartbeat_ && secondsBetween(snapshot.now, *lastHeartbeat_) < setup_.heartbeatInterval)
    return;
  const bool replacing = !lastHeartbeat_;
  const Seconds lasting = session_->remaining(snapshot.now).value_or(LidLease::maximumDuration);
  const LidLease lease = LidLease::starting(
      snapshot.now, std::min(lasting, LidLease::maximumDuration),
      settings_.lease.minimumBatteryPercent, settings_.lease.requiresPowerAdapter);
  const Result<void> granted = setup_.grantLease(lease.encode());
  lastHeartbeat_ = snapshot.now;
  if (!leaseOutSince_) {
    leaseOutSince_ = snapshot.now;
    setup_.log("lid lease granted until " + formatInternetDate(lease.expiresAt));
  } else if (replacing) {
    setup_.log("lid lease replaced: until " + formatInternetDate(lease.expiresAt));
  }
  if (!granted) report(failureLine("cannot pass the lid lease on", granted.error().message()));
}

bool Companion::endSession(const Session& session) {
  if (session_ != session) return false;
  session_.reset();
  setup_.log("session ended: the command it kept awake for ended");
  saveSession();
  return true;
}

SettingsInForce Companion::settings() {
  reloadSettings();
  return SettingsInForce{setup_.settingsPath, settings_, settingsProblem_};
}

void Companion::stop() {
  holdLease(SystemSnapshot{}, false);
  inhibitors_.releaseAll();
  desktop_.releaseAll();
}

}  // namespace tarnwick
