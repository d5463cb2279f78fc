// The power side of the machine at one instant: what the closed-lid decision reads.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/Time.hpp"

namespace tarnwick {

/// The power adapter, the battery's charge and the instant they were seen. Decisions read the
/// time from `now`, never from a clock.
struct PowerSnapshot {
  bool onACPower = false;
  std::optional<std::int64_t> batteryPercent = {};
  Instant now = {};

  bool operator==(const PowerSnapshot&) const = default;
};

}  // namespace tarnwick
