// The holds of `tarnwick run`: one per run, each with the login manager's locks of its own, beside
// the manual session and the triggers. Never kept across a restart: a hold lives as long as its
// run's connection.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "companion/Inhibitors.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/AwakeDecision.hpp"
#include "core/awake/SystemSnapshot.hpp"
#include "platform/fd/Result.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

class RunHolds {
 public:
  /// Names one hold for as long as it holds; never reused.
  using Id = std::uint64_t;

  /// Adds `hold`; its id.
  Id add(RunHold hold);
  /// Ends hold `id`, its locks released; whether it was held (its time may have run out).
  bool remove(Id id);
  /// Ends the holds whose time is up at `snapshot`, and all of them when `rule` stops keeping
  /// awake there; each ending is logged.
  void endSpent(const SystemSnapshot& snapshot, const BatteryRule& rule, const WriteLog& log);
  /// Takes for each hold the locks its policy calls for on `onACPower`, naming its command as the
  /// reason, and releases those it no longer calls for. The first error (the others are tried);
  /// the next call tries again.
  Result<void> holdLocks(bool onACPower, const TakeInhibitor& take);
  /// The lock kinds the holds call for, held or not.
  std::set<std::string> wantedKinds(bool onACPower) const;
  /// The lock kinds held, by any hold.
  std::set<std::string> heldKinds() const;
  /// The holds, in the order they began.
  std::vector<RunHold> holds() const;
  bool empty() const { return entries_.empty(); }
  /// Releases every lock; the holds stay, to be taken again at the next holdLocks().
  void releaseAll();

 private:
  struct Entry {
    Id id;
    RunHold hold;
    HeldInhibitors locks;
  };
  std::vector<Entry> entries_;
  Id next_ = 1;
};

/// The reason a run's locks give: "running make -j4 (process 1234)".
std::string runReason(const RunHold& hold);

}  // namespace tarnwick
