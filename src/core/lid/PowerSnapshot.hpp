// The power side of the machine at one instant: what the closed-lid decision reads.
#pragma once

#include <concepts>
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

/// A snapshot of more of the machine that gives its power side as `power()`, such as the awake
/// model's SystemSnapshot; the lid model reads it without knowing what else it holds.
template <class Snapshot>
concept GivesPowerSnapshot = requires(const Snapshot& snapshot) {
  { snapshot.power() } -> std::same_as<PowerSnapshot>;
};

}  // namespace tarnwick
