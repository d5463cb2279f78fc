// The lease intake and the power snapshot put before the lid policy.
#include "lid/CurrentDecision.hpp"

#include "lid/LeaseIntake.hpp"
#include "lid/PowerSnapshot.hpp"

namespace tarnwick {

LidDecision currentDecision(const DaemonSetup& setup) {
  const std::optional<LidLease> lease = readLease(setup.leases);
  return LidPolicy::decide(lease, snapshot(setup), LidLease::maximumHeartbeatAge);
}

}  // namespace tarnwick
