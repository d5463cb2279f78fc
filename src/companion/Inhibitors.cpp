// Which inhibitor locks a policy calls for, and keeping exactly those.
#include "companion/Inhibitors.hpp"

namespace tarnwick {

// Turns a policy into the set of lock names it needs, then makes the held descriptors match that
// set. The policy goes through inhibitorKinds first, and its result is what holdExactly expects as
// wanted. Each lock lasts as long as its descriptor in held_, so erasing an entry releases it.
std::set<std::string> inhibitorKinds(const AwakePolicy& policy, bool onACPower) {
  const AssertionSet ineffective = policy.ineffective(onACPower);
  std::set<std::string> kinds;
  for (const AssertionType assertion : policy.assertions()) {
    if (ineffective.contains(assertion)) continue;
    switch (assertion) {
      // Both assertions share one lock: with the two of them set, the set still holds a single
      // "idle".
      case AssertionType::preventUserIdleSystemSleep:
      case AssertionType::preventUserIdleDisplaySleep:
        kinds.insert("idle");
        break;
      case AssertionType::preventSystemSleep:
        kinds.insert("sleep");
        break;
      case AssertionType::preventDiskIdle:
        break;
    }
  }
  return kinds;
}

Result<void> HeldInhibitors::holdExactly(const std::set<std::string>& wanted,
                                         const std::string& why, const TakeInhibitor& take) {
  std::erase_if(held_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  Result<void> held;
  for (const std::string& what : wanted) {
    if (held_.contains(what)) continue;
    Result<UniqueFd> lock = take(what, why);
    // A failed kind gets no entry in held_, which is why the next call asks for it again.
    if (lock)
      held_.emplace(what, std::move(*lock));
    else if (held)
      held = lock.error();
  }
  return held;
}

std::set<std::string> HeldInhibitors::kinds() const {
  std::set<std::string> kinds;
  for (const auto& entry : held_) kinds.insert(entry.first);
  return kinds;
}

}  // namespace tarnwick
