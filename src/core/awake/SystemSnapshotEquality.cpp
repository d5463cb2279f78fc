// Equality and hashing of the machine snapshot (kept apart from the policy so that a program using
// only the policy does not pull in the Unicode tables).
#include "core/awake/SystemSnapshot.hpp"
#include "core/base/HashCombine.hpp"

namespace tarnwick {

bool operator==(const SystemSnapshot& a, const SystemSnapshot& b) {
  return sameTexts(a.runningApplications, b.runningApplications) &&
         text::canonicallyEqualOptionals(a.frontmostApplication, b.frontmostApplication) &&
         a.externalDisplayCount == b.externalDisplayCount &&
         sameTexts(a.mountedVolumeNames, b.mountedVolumeNames) && a.onACPower == b.onACPower &&
         a.batteryPercent == b.batteryPercent && a.now == b.now;
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::SystemSnapshot>::operator()(
    const tarnwick::SystemSnapshot& s) const noexcept {
  using tarnwick::hashCombine;
  std::size_t seed = tarnwick::hashTexts(s.runningApplications);
  hashCombine(seed, s.frontmostApplication ? tarnwick::text::canonicalHash(*s.frontmostApplication)
                                           : std::size_t{0x5bd1e995});
  hashCombine(seed, s.externalDisplayCount);
  hashCombine(seed, tarnwick::hashTexts(s.mountedVolumeNames));
  hashCombine(seed, s.onACPower);
  hashCombine(seed, s.batteryPercent.has_value());
  hashCombine(seed, s.batteryPercent.value_or(0));
  hashCombine(seed, tarnwick::hashInstant(s.now));
  return seed;
}
