// The lease choice rules.
#include "lid/LeaseChoice.hpp"

namespace tarnwick {
namespace {

// The latest-ending of the leases `counts` lets through; the earlier one on a tie.
template <class Counts>
std::optional<LidLease> latestEnding(const std::vector<LidLease>& found, Counts counts) {
  std::optional<LidLease> chosen;
  for (const LidLease& lease : found) {
    if (counts(lease) && (!chosen || lease.expiresAt > chosen->expiresAt)) chosen = lease;
  }
  return chosen;
}

}  // namespace

bool isPlausibleLease(const LidLease& lease, Instant now) {
  // Both differences are signed, so an expired lease or an old heartbeat passes here; only dates
  // too far ahead fail. A heartbeat 60 seconds ahead passes, one 61 seconds ahead does not.
  return secondsBetween(lease.expiresAt, now) <= LidLease::maximumDuration &&
         secondsBetween(lease.heartbeatAt, now) <= kMaximumHeartbeatLead;
}

std::optional<LidLease> chooseLease(const std::vector<LidLease>& found, LeaseChoice choice,
                                    const PowerSnapshot& snapshot, Seconds maximumHeartbeatAge) {
  // Here the end alone counts: neither the snapshot nor the heartbeat age is looked at.
  if (choice == LeaseChoice::latestEnd)
    return latestEnding(found, [](const LidLease&) { return true; });
  const auto plausible = [&snapshot](const LidLease& lease) {
    return isPlausibleLease(lease, snapshot.now);
  };
  // Judging each lease first keeps a later-ending one that would allow sleep from hiding one that
  // holds.
  const std::optional<LidLease> holding = latestEnding(found, [&](const LidLease& lease) {
    return plausible(lease) && LidPolicy::decide(lease, snapshot, maximumHeartbeatAge).keepsAwake();
  });
  if (holding) return holding;
  // May return an expired lease, so the caller must still decide on the result.
  return latestEnding(found, plausible);
}

}  // namespace tarnwick
