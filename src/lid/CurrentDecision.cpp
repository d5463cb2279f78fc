// The lease intake and the power snapshot put before the lid policy.
#include "lid/CurrentDecision.hpp"

#include "lid/LeaseChoice.hpp"
#include "lid/LeaseIntake.hpp"
#include "places/PowerReading.hpp"

namespace tarnwick {

namespace {

// How far past a limit the clock must be for the verdict to have turned: a millisecond.
constexpr Seconds kPastTheLimit = 0.001;

}  // namespace

std::optional<DecidedLease> currentDecidedLease(const DaemonSetup& setup) {
  const LeaseReading reading = readLeaseUnlessStopped(
      setup.leases, setup.stopRequested, setup.leaseFolder->get(), setup.handedLeases());
  if (reading.stopped) return std::nullopt;
  // The power sources are read first, then the clock.
  const PowerSources sources = setup.powerSources();
  const PowerSnapshot snapshot = snapshotOf(sources, setup.clock());
  const std::optional<LidLease> lease =
      chooseLease(reading.found, setup.leases.choice, snapshot, LidLease::maximumHeartbeatAge);
  const LidDecision decision = LidPolicy::decide(lease, snapshot, LidLease::maximumHeartbeatAge);
  return DecidedLease{decision, lease};
}

std::string statusLine(const LidDecision& decision, const LidTexts& texts) {
  if (decision.keepsAwake()) return "keeping " + texts.machine + " awake with the lid closed";
  return "letting " + texts.machine + " sleep: " + std::string(decision.text());
}

std::optional<LidDecision> currentDecision(const DaemonSetup& setup) {
  const std::optional<DecidedLease> current = currentDecidedLease(setup);
  if (!current) return std::nullopt;
  return current->decision;
}

std::optional<Instant> nextDeadline(const LidLease& lease, Instant now) {
  // Once expired, a lease stays so whatever its heartbeat.
  if (lease.expiresAt <= now) return std::nullopt;
  std::optional<Instant> next;
  for (const Instant deadline :
       {lease.expiresAt, lease.heartbeatAt + (LidLease::maximumHeartbeatAge + kPastTheLimit)}) {
    if (deadline > now && (!next || deadline < *next)) next = deadline;
  }
  return next;
}

}  // namespace tarnwick
