// The lid lease the companion grants through the relay: granted for a session, renewed at each
// heartbeat, replaced for a new session, revoked; and the helper's status judged while it is out.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "companion/client/CompanionSettings.hpp"
#include "core/base/Time.hpp"
#include "core/lid/LeaseRelay.hpp"
#include "platform/fd/Result.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// Places the lid lease where the relay carries it to the helper (`lease` is its JSON text).
using GrantLease = std::function<Result<void>(const std::string& lease)>;
/// Withdraws the lid lease.
using RevokeLease = std::function<Result<void>()>;

/// What the judge of the helper's status is given: whether the helper's drop box for this user is
/// there, and whether a relayed copy of this user's lease lies in it.
struct HelperFacts {
  bool dropBoxExists;
  bool relayedCopyExists;
};
using ReadHelperFacts = std::function<HelperFacts()>;

/// The lease out, if any, and when it was last sent.
class LidLeaseGrant {
 public:
  /// `grant` and `revoke` reach the relay; a lease is sent again every `heartbeatInterval`; `log`
  /// writes a line.
  LidLeaseGrant(GrantLease grant, RevokeLease revoke, Seconds heartbeatInterval, WriteLog log);

  /// Keeps a lease out at `now` for a session with `remaining` time (none: without end), on
  /// `conditions`: sends one when none is out, when the heartbeat interval has passed since the
  /// last, or after replaceAtOnce(); each lasts the session's remaining time, at most
  /// LidLease::maximumDuration. The relay's failure to take the one sent; success when none was
  /// due.
  Result<void> keep(Instant now, std::optional<Seconds> remaining,
                    const LeaseConditions& conditions);
  /// The session the lease was granted for was replaced: the next keep() sends at once.
  void replaceAtOnce() { lastSent_.reset(); }
  /// Withdraws the lease out, when there is one.
  void revoke();

  /// Whether a lease is out.
  bool out() const { return outSince_.has_value(); }
  /// The helper's status at `now` from `facts`: a lease out for long without a relayed copy
  /// counts as not relaying.
  LidHelperStatus helperStatus(Instant now, const HelperFacts& facts) const;

 private:
  GrantLease grant_;
  RevokeLease revoke_;
  Seconds heartbeatInterval_;
  WriteLog log_;
  std::optional<Instant> outSince_;
  std::optional<Instant> lastSent_;
};

}  // namespace tarnwick
