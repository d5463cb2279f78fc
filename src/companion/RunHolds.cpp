// The runs' own holds and their locks.
#include "companion/RunHolds.hpp"

#include <algorithm>
#include <utility>

namespace tarnwick {

// Keeps one entry per run in a single list, pairing the hold with locks of its own. add() only
// records the hold; holdLocks() then brings the locks of each entry in line with its policy and
// the power source, so it has to run after an add or a change of power. An entry leaves by
// remove() or endSpent(), while releaseAll() empties the locks and keeps the entries.
std::string runReason(const RunHold& hold) {
  return "running " + commandLineText(hold.command) + " (process " + std::to_string(hold.pid) + ")";
}

RunHolds::Id RunHolds::add(RunHold hold) {
  const Id id = next_++;
  entries_.push_back({id, std::move(hold), {}});
  return id;
}

bool RunHolds::remove(Id id) {
  return std::erase_if(entries_, [&](const Entry& entry) { return entry.id == id; }) != 0;
}

void RunHolds::endSpent(const SystemSnapshot& snapshot, const BatteryRule& rule,
                        const WriteLog& log) {
  // The battery rule is asked once and decides for all holds; where it stops, a hold that has also
  // expired is logged as "stoppedByBattery".
  const bool stopped = rule.shouldStop(snapshot);
  std::erase_if(entries_, [&](const Entry& entry) {
    const bool expired = entry.hold.session.hasExpired(snapshot.now);
    if (!stopped && !expired) return false;
    log("run hold ended: " + std::string(stopped ? "stoppedByBattery" : "expired") + ", " +
        runReason(entry.hold));
    return true;
  });
}

Result<void> RunHolds::holdLocks(bool onACPower, const TakeInhibitor& take) {
  Result<void> held;
  for (Entry& entry : entries_) {
    const Result<void> taken = entry.locks.holdExactly(
        inhibitorKinds(entry.hold.session.policy, onACPower), runReason(entry.hold), take);
    // Only the first error is kept, and the loop goes on, so one refused lock does not cost the
    // later runs theirs.
    if (!taken && held) held = taken.error();
  }
  return held;
}

std::set<std::string> RunHolds::wantedKinds(bool onACPower) const {
  std::set<std::string> kinds;
  for (const Entry& entry : entries_)
    kinds.merge(inhibitorKinds(entry.hold.session.policy, onACPower));
  return kinds;
}

std::set<std::string> RunHolds::heldKinds() const {
  std::set<std::string> kinds;
  // Merging into a set counts a kind once, however many runs hold it.
  for (const Entry& entry : entries_) kinds.merge(entry.locks.kinds());
  return kinds;
}

std::vector<RunHold> RunHolds::holds() const {
  std::vector<RunHold> holds;
  holds.reserve(entries_.size());
  for (const Entry& entry : entries_) holds.push_back(entry.hold);
  return holds;
}

void RunHolds::releaseAll() {
  for (Entry& entry : entries_) entry.locks.releaseAll();
}

}  // namespace tarnwick
