// The machine at one instant, as every decision sees it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/Time.hpp"
#include "core/lid/PowerSnapshot.hpp"
#include "core/text/Text.hpp"

namespace tarnwick {

/// What the machine looks like at `now`. Decisions read the time from `now`, never from a clock.
/// The power fields and `now` come from the power rule; the rest serves the triggers.
struct SystemSnapshot {
  TextSet runningApplications = {};
  std::optional<std::string> frontmostApplication = {};
  std::int64_t externalDisplayCount = 0;
  TextSet mountedVolumeNames = {};
  bool onACPower = false;
  std::optional<std::int64_t> batteryPercent = {};
  Instant now = {};

  /// The power fields and the instant, as the closed-lid decision reads them.
  PowerSnapshot power() const {
    return {.onACPower = onACPower, .batteryPercent = batteryPercent, .now = now};
  }

  /// Texts compare by canonical equivalence, sets as sets.
  friend bool operator==(const SystemSnapshot& a, const SystemSnapshot& b);
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::SystemSnapshot> {
  std::size_t operator()(const tarnwick::SystemSnapshot& snapshot) const noexcept;
};
