// Granting, renewing and revoking the lid lease, and the helper's status while one is out.
#include "companion/LidLeaseGrant.hpp"

#include <algorithm>
#include <utility>

#include "core/base/InternetDate.hpp"
#include "core/lid/LidLease.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {

LidLeaseGrant::LidLeaseGrant(GrantLease grant, RevokeLease revoke, Seconds heartbeatInterval,
                             WriteLog log)
    : grant_(std::move(grant)),
      revoke_(std::move(revoke)),
      heartbeatInterval_(heartbeatInterval),
      log_(std::move(log)) {}

Result<void> LidLeaseGrant::keep(Instant now, std::optional<Seconds> remaining,
                                 const LeaseConditions& conditions) {
  // The interval counts from the last send: with 15 seconds, a call 10 seconds later returns
  // success unsent, and one at 15 sends. An empty lastSent_ always sends.
  if (lastSent_ && secondsBetween(now, *lastSent_) < heartbeatInterval_) return {};
  // Read before lastSent_ is set below. It is true for a first grant too, so outSince_ is tested
  // first when choosing the log line.
  const bool replacing = !lastSent_;
  const Seconds lasting = remaining.value_or(LidLease::maximumDuration);
  const LidLease lease =
      LidLease::starting(now, std::min(lasting, LidLease::maximumDuration),
                         conditions.minimumBatteryPercent, conditions.requiresPowerAdapter);
  Result<void> granted = grant_(lease.encode());
  // Set even when grant_ failed, so a failing relay is tried again after the interval, not at
  // every call.
  lastSent_ = now;
  // Renewals and replacements leave outSince_ alone, so helperStatus() measures from the first
  // grant.
  if (!outSince_) {
    outSince_ = now;
    log_("lid lease granted until " + formatInternetDate(lease.expiresAt));
  } else if (replacing) {
    log_("lid lease replaced: until " + formatInternetDate(lease.expiresAt));
  }
  return granted;
}

void LidLeaseGrant::revoke() {
  if (!outSince_) return;
  // Cleared before the relay answers: after a failure, another revoke() does nothing and the next
  // keep() sends a new lease.
  outSince_.reset();
  lastSent_.reset();
  const Result<void> revoked = revoke_();
  log_(revoked ? std::string("lid lease revoked")
               : failureLine("lid lease revoked, but the relay was not told",
                             revoked.error().message()));
}

LidHelperStatus LidLeaseGrant::helperStatus(Instant now, const HelperFacts& facts) const {
  std::optional<Seconds> outFor;
  if (outSince_) outFor = secondsBetween(now, *outSince_);
  return LidHelperStatus::judge(facts.dropBoxExists, facts.relayedCopyExists, outFor);
}

}  // namespace tarnwick
