// The lease's factory and JSON form, and the closed-lid policy.
#include "core/lid/LidLease.hpp"

#include "core/base/HashCombine.hpp"
#include "core/base/InternetDate.hpp"
#include "core/lid/LidLeaseReaders.hpp"

namespace tarnwick {

// Creates leases, converts them to and from JSON, and decides from a lease and a power snapshot
// whether the Mac stays awake. A new lease takes its start as its first heartbeat; encode writes
// it as text and decode reads it back, after which LidPolicy::decide weighs it against the current
// time and power state. Nothing here keeps state between calls, so the decision depends only on
// its arguments.
LidLease LidLease::starting(Instant at, Seconds lasting, std::int64_t minimumBatteryPercent,
                            bool requiresPowerAdapter) {
  // A request for 36000 seconds is cut to 28800, while 600 stays 600.
  const Seconds granted = maximumDuration < lasting ? maximumDuration : lasting;
  return LidLease{at + granted, at, minimumBatteryPercent, requiresPowerAdapter};
}

// Dates lose their fraction of a second, so a lease read back may differ from the one written: a
// heartbeat at 10.7 seconds returns as 10.
Json LidLease::toJson() const {
  return Json{{"expiresAt", formatInternetDate(expiresAt)},
              {"heartbeatAt", formatInternetDate(heartbeatAt)},
              {"minimumBatteryPercent", minimumBatteryPercent},
              {"requiresPowerAdapter", requiresPowerAdapter}};
}

std::string LidLease::encode() const {
  return toJson().dump();
}

// The braces evaluate from left to right, so with several bad members the error names the first in
// this order. Other members are ignored.
LidLease LidLease::fromJson(const JsonValue& value) {
  return LidLease{value.member("expiresAt").internetDate(),
                  value.member("heartbeatAt").internetDate(),
                  value.member("minimumBatteryPercent").integer(),
                  value.member("requiresPowerAdapter").boolean()};
}

LidLease LidLease::decode(std::string_view bytes) {
  // The plain form, which is what the companion writes, takes the fast reader; anything else the
  // document reader, which also says what is wrong.
  if (const std::optional<LidLease> lease = lease_readers::scanPlain(bytes)) return *lease;
  return lease_readers::readDocument(bytes);
}

LidDecision LidPolicy::decide(const std::optional<LidLease>& lease, const PowerSnapshot& snapshot,
                              Seconds maximumHeartbeatAge) {
  if (!lease) return LidDecision::allowSleep(LidRevertReason::noLease);
  // A lease ends at the very instant of expiresAt, not after it.
  if (snapshot.now >= lease->expiresAt) return LidDecision::allowSleep(LidRevertReason::expired);
  // A heartbeat exactly as old as the limit still counts: with a limit of 45, an age of 45 passes
  // and 45.5 does not.
  if (secondsBetween(snapshot.now, lease->heartbeatAt) > maximumHeartbeatAge)
    return LidDecision::allowSleep(LidRevertReason::appStoppedResponding);
  if (lease->requiresPowerAdapter && !snapshot.onACPower)
    return LidDecision::allowSleep(LidRevertReason::unplugged);
  // An unknown battery level skips this test, and a level equal to the minimum passes.
  if (snapshot.batteryPercent && *snapshot.batteryPercent < lease->minimumBatteryPercent)
    return LidDecision::allowSleep(LidRevertReason::batteryTooLow);
  return LidDecision::keepAwake();
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::LidLease>::operator()(
    const tarnwick::LidLease& lease) const noexcept {
  // Mixes the same four fields that equality compares, so equal leases hash alike; a field added
  // to the struct belongs here too.
  std::size_t seed = tarnwick::hashInstant(lease.expiresAt);
  tarnwick::hashCombine(seed, tarnwick::unixSeconds(lease.heartbeatAt));
  tarnwick::hashCombine(seed, lease.minimumBatteryPercent);
  tarnwick::hashCombine(seed, lease.requiresPowerAdapter);
  return seed;
}
