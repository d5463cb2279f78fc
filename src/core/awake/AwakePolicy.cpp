// The assertion sets of an awake policy and its JSON form.
#include "core/awake/AwakePolicy.hpp"

#include "core/base/HashCombine.hpp"

namespace tarnwick {

// Maps a mode and its switches to the set of power assertions to hold, and carries the same four
// fields through JSON and hashing. The mode is decisive: off returns an empty set before the
// switches are looked at. The AC power filter starts from that finished set, so it can only name
// assertions the policy really calls for.
AssertionSet AwakePolicy::assertions() const {
  if (mode == AwakeMode::off) return {};
  AssertionSet result{AssertionType::preventUserIdleSystemSleep};
  if (mode == AwakeMode::systemAndDisplay)
    result.insert(AssertionType::preventUserIdleDisplaySleep);
  if (preventDiskIdle) result.insert(AssertionType::preventDiskIdle);
  // With systemOnly and only this switch on, the set is preventUserIdleSystemSleep and
  // preventSystemSleep; on battery, ineffective returns just the latter.
  if (stayAwakeWithDisplayOff) result.insert(AssertionType::preventSystemSleep);
  return result;
}

AssertionSet AwakePolicy::ineffective(bool onACPower) const {
  if (onACPower) return {};
  AssertionSet result;
  for (AssertionType type : assertions())
    if (requiresACPower(type)) result.insert(type);
  return result;
}

Json AwakePolicy::toJson() const {
  return Json{{"mode", tarnwick::toJson(mode)},
              {"preventDiskIdle", preventDiskIdle},
              {"stayAwakeWithDisplayOff", stayAwakeWithDisplayOff},
              {"holdScreensaver", holdScreensaver}};
}

AwakePolicy AwakePolicy::fromJson(const JsonValue& value) {
  // Values are positional and three are booleans, so swapping two would still compile.
  return AwakePolicy{
      decodeRawValue<AwakeMode>(value.member("mode")), value.member("preventDiskIdle").boolean(),
      value.member("stayAwakeWithDisplayOff").boolean(), value.member("holdScreensaver").boolean()};
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::AwakePolicy>::operator()(
    const tarnwick::AwakePolicy& policy) const noexcept {
  std::size_t seed = static_cast<std::size_t>(policy.mode);
  tarnwick::hashCombine(seed, policy.preventDiskIdle);
  tarnwick::hashCombine(seed, policy.stayAwakeWithDisplayOff);
  tarnwick::hashCombine(seed, policy.holdScreensaver);
  return seed;
}
