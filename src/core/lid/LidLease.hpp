// The lid model: the companion app's lease, the closed-lid decision and the policy that makes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/HashCombine.hpp"
#include "core/base/JsonCoding.hpp"
#include "core/base/RawValue.hpp"
#include "core/base/Time.hpp"
#include "core/lid/PowerSnapshot.hpp"

namespace tarnwick {

/// The companion app's time-limited, heartbeat-renewed permission to keep the Mac awake with the
/// lid closed. Any combination of values is a valid record.
struct LidLease {
  Instant expiresAt;
  Instant heartbeatAt;
  std::int64_t minimumBatteryPercent = 0;
  bool requiresPowerAdapter = false;

  /// The longest lease that `starting` grants: 8 hours.
  static constexpr Seconds maximumDuration = 28800;
  /// The oldest heartbeat that still keeps a lease alive.
  static constexpr Seconds maximumHeartbeatAge = 45;
  /// The most bytes a lease file may hold (a lease is about 150); readers refuse a larger one
  /// unread, so no file costs more than this to judge.
  static constexpr std::size_t maximumFileSize = std::size_t{4} * 1024;

  /// A fresh lease from `at`, lasting `lasting` seconds but never more than maximumDuration.
  static LidLease starting(Instant at, Seconds lasting, std::int64_t minimumBatteryPercent,
                           bool requiresPowerAdapter);

  /// The lease file's JSON object, dates in whole seconds UTC.
  Json toJson() const;
  std::string encode() const;
  /// Reads the JSON form; throws DecodingError and yields nothing partial.
  static LidLease fromJson(const JsonValue& value);
  /// Parses and reads a whole document; throws DecodingError.
  static LidLease decode(std::string_view bytes);

  friend bool operator==(const LidLease&, const LidLease&) = default;
};

/// Why the Mac must be let sleep.
enum class LidRevertReason { noLease, expired, appStoppedResponding, batteryTooLow, unplugged };

template <>
struct RawValues<LidRevertReason> {
  static constexpr std::string_view typeName = "LidRevertReason";
  static constexpr std::array<std::pair<LidRevertReason, std::string_view>, 5> table{{
      {LidRevertReason::noLease, "noLease"},
      {LidRevertReason::expired, "expired"},
      {LidRevertReason::appStoppedResponding, "appStoppedResponding"},
      {LidRevertReason::batteryTooLow, "batteryTooLow"},
      {LidRevertReason::unplugged, "unplugged"},
  }};
};

inline Json toJson(LidRevertReason reason) {
  return std::string(rawValue(reason));
}

/// The closed-lid verdict: keep the Mac awake, or let it sleep for a reason.
class LidDecision {
 public:
  static constexpr LidDecision keepAwake() { return LidDecision(std::nullopt); }
  static constexpr LidDecision allowSleep(LidRevertReason reason) { return LidDecision(reason); }

  constexpr bool keepsAwake() const { return !reason_; }
  /// The reason of an allowSleep decision; nothing for keepAwake.
  constexpr std::optional<LidRevertReason> reason() const { return reason_; }
  /// "keepAwake", or the reason's text: the word the helper logs and prints.
  constexpr std::string_view text() const {
    return reason_ ? rawValue(*reason_) : std::string_view("keepAwake");
  }

  friend constexpr bool operator==(const LidDecision&, const LidDecision&) = default;

 private:
  constexpr explicit LidDecision(std::optional<LidRevertReason> reason) : reason_(reason) {}
  std::optional<LidRevertReason> reason_;
};

/// The closed-lid policy.
struct LidPolicy {
  LidPolicy() = delete;

  /// Applies, in order: no lease, expired, stale heartbeat, unplugged, battery below the floor;
  /// keepAwake when none fires. Reads only the snapshot's now, onACPower and batteryPercent.
  static LidDecision decide(const std::optional<LidLease>& lease, const PowerSnapshot& snapshot,
                            Seconds maximumHeartbeatAge);

  /// The same decision on the power side of a larger snapshot (the awake model's SystemSnapshot).
  template <GivesPowerSnapshot Snapshot>
  static LidDecision decide(const std::optional<LidLease>& lease, const Snapshot& snapshot,
                            Seconds maximumHeartbeatAge) {
    return decide(lease, snapshot.power(), maximumHeartbeatAge);
  }
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::LidLease> {
  std::size_t operator()(const tarnwick::LidLease& lease) const noexcept;
};

template <>
struct std::hash<tarnwick::LidRevertReason> {
  std::size_t operator()(tarnwick::LidRevertReason reason) const noexcept {
    return std::hash<std::string_view>{}(tarnwick::rawValue(reason));
  }
};

template <>
struct std::hash<tarnwick::LidDecision> {
  std::size_t operator()(const tarnwick::LidDecision& decision) const noexcept {
    std::size_t seed = decision.keepsAwake() ? 0 : 1;
    if (const auto reason = decision.reason()) tarnwick::hashCombine(seed, *reason);
    return seed;
  }
};
