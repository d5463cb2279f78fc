// The lease intake and the power snapshot put before the lid policy.
#include "lid/CurrentDecision.hpp"

#include "lid/LeaseIntake.hpp"
#include "lid/PowerSnapshot.hpp"

namespace tarnwick {

std::optional<LidDecision> currentDecision(const DaemonSetup& setup) {
  const LeaseReading reading = readLeaseUnlessStopped(setup.leases, setup.stopRequested);
  if (reading.stopped) return std::nullopt;
  // The power sources are read first, then the clock.
  const PowerSources sources = setup.powerSources();
  return LidPolicy::decide(reading.lease, snapshotOf(sources, setup.clock()),
                           LidLease::maximumHeartbeatAge);
}

}  // namespace tarnwick
