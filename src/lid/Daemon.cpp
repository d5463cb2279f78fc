// The daemon's start-up diagnosis, its poll and its loop.
#include "lid/Daemon.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <utility>

#include "lid/CurrentDecision.hpp"
#include "lid/LeaseIntake.hpp"
#include "lid/SleepOverride.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string_view flag(bool value) {
  return value ? "true" : "false";
}

}  // namespace

Daemon::Daemon(DaemonSetup setup)
    : setup_(std::move(setup)), pacing_(setup_.pollInterval), heat_(setup_.heatGuard) {}

ToolOutcome Daemon::switchOverride(bool disabled, PollReport& report) const {
  const ToolOutcome outcome = setSleepDisabled(setup_, disabled);
  report.switched.push_back({disabled, outcome});
  report.terminated = outcome == ToolOutcome::interrupted;
  return outcome;
}

Seconds Daemon::pauseAfter(const std::optional<LidLease>& lease, Instant started) const {
  if (!lease) return setup_.pollInterval;
  const std::optional<Instant> deadline = nextDeadline(*lease, started);
  if (!deadline) return setup_.pollInterval;
  const Seconds left = secondsBetween(*deadline, setup_.clock());
  return left < 0 ? 0 : std::min(left, setup_.pollInterval);
}

void Daemon::say(std::string line, PollReport& report) const {
  setup_.log(line);
  report.logged.push_back(std::move(line));
}

PollReport Daemon::step() {
  PollReport report;
  // The watches first: a change after them ends the next pause, one before them is read now.
  setup_.watchFolders();
  // Read before the lease, so a deadline that passes during the poll still wakes the next one.
  const Instant started = setup_.clock();
  const std::optional<DecidedLease> current = currentDecidedLease(setup_);
  if (!current) {
    report.terminated = true;
    return report;
  }
  report.pause = pauseAfter(current->lease, started);
  const LidDecision& decision = current->decision;
  // The zones matter only with the lid closed: an open lid trips nothing and lets go of a hold.
  const bool lidClosed = setup_.lidClosed();
  const HeatReport heat =
      heat_.observe(started, lidClosed, applied_ && decision.keepsAwake(),
                    lidClosed ? setup_.thermalZones() : std::span<const ThermalZone>());
  if (heat.deadline) {
    const Seconds left = secondsBetween(*heat.deadline, setup_.clock());
    report.pause = std::min(report.pause, left < 0 ? 0 : left);
  }
  if (heat.change == HeatReport::Change::cooledDown || heat.change == HeatReport::Change::lidOpened)
    say("lid override allowed again: " + heat.reason, report);
  if (decision.keepsAwake() && heat.holds) {
    // The lease still allows the override; the heat keeps it off, logged at the switch.
    if (applied_) {
      applied_ = false;
      pacing_.switchedOff(started);
      if (switchOverride(false, report) == ToolOutcome::interrupted) return report;
      say("lid override off: " + heat.reason, report);
    }
  } else if (decision.keepsAwake()) {
    const Seconds wait = applied_ ? 0 : pacing_.waitBeforeOn(started);
    if (wait > 0) {
      report.pause = std::min(report.pause, wait);
    } else if (!applied_) {
      if (switchOverride(true, report) == ToolOutcome::interrupted) return report;
      applied_ = report.switched.back().outcome == ToolOutcome::succeeded;
      pacing_.triedOn(started, !applied_);
      say(applied_ ? "lid override on" : "could not set the override; is this running as root?",
          report);
    }
  } else if (applied_) {
    // Off whatever the switch says: the override is regarded as off from here on.
    applied_ = false;
    pacing_.switchedOff(started);
    if (switchOverride(false, report) == ToolOutcome::interrupted) return report;
    say("lid override off: " + std::string(decision.text()), report);
  }
  if (lastReason_ != decision.text()) {
    lastReason_ = std::string(decision.text());
    say("verdict: " + *lastReason_, report);
    setup_.tellStatus(statusLine(decision, setup_.texts));
  }
  return report;
}

// The start lines: the interval, then one line per candidate (whether something is there, never
// following a link; whether the safe read gets its bytes; whether it passes the ownership rule and,
// for a relayed copy, the naming rule; for each person whose agent has connected, whether it is
// connected and what it handed over decodes) as a diagnosis of the installation, and the users
// folder when it is missing. The paths hold names anyone may choose, so they are escaped.
void Daemon::logStart(const Result<void>& intake) const {
  setup_.log("started, polling every " +
             std::to_string(static_cast<long long>(setup_.pollInterval)) + "s");
  if (!intake)
    setup_.log("cannot listen on " + escapeLogText(setup_.leases.handoverSocket) + " (" +
               escapeLogText(intake.error().message()) + "); no person's lease is taken");
  for (const CandidateCheck& check :
       checkCandidates(setup_.leases, setup_.leaseFolder->get(), setup_.handedLeases())) {
    std::string line = "candidate " + escapeLogText(check.path);
    line += " exists=";
    line += flag(check.exists);
    line += " readable=";
    line += flag(check.readable);
    line += " trusted=";
    line += flag(check.trusted);
    setup_.log(line);
  }
  if (!exists(setup_.usersDirectory)) setup_.log("cannot even list " + setup_.texts.usersFolder);
}

int Daemon::run() {
  setSleepDisabled(setup_, false);
  // Without the watch a termination signal would end the process with the override on, so the
  // override is never switched on.
  if (const Result<void> watched = setup_.watchTermination(); !watched) {
    setup_.log("cannot watch the termination signals (" + escapeLogText(watched.error().message()) +
               "); not starting");
    return kDaemonCannotWatchTermination;
  }
  logStart(setup_.openIntake());
  for (;;) {
    const PollReport report = step();
    if (report.terminated || !setup_.sleep(report.pause)) break;
  }
  // Told to stop: the override goes off whatever the loop last set. Further termination signals
  // neither cut this run short nor end the process before it; a stuck tool is given up on after
  // kFinalSwitchOffLimit.
  finalSwitchOff(setup_);
  return 0;
}

}  // namespace tarnwick
