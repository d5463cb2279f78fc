// The power rule shared by the helper and the companion: power adapter and battery charge from the
// power-source descriptions, and the time.
#pragma once

#include <cstdint>
#include <optional>

#include "core/lid/PowerSnapshot.hpp"
#include "platform/power/PowerSource.hpp"

namespace tarnwick {

/// current / maximum × 100 in double precision, rounded half away from zero and not clamped;
/// nothing when maximum is not above 0 or the result does not fit 64 bits.
std::optional<std::int64_t> batteryPercent(std::int64_t current, std::int64_t maximum);

/// The power fields from the first source with a description: on the adapter when "Power Source
/// State" is the text "AC Power", the percent from the integers "Current Capacity" and "Max
/// Capacity". Without power information or any described source: on the adapter, no percent.
PowerSnapshot snapshotOf(const PowerSources& sources, Instant now);

}  // namespace tarnwick
