// The power rule over the power sources.
#include "places/PowerReading.hpp"

#include <cmath>

namespace tarnwick {

std::optional<std::int64_t> batteryPercent(std::int64_t current, std::int64_t maximum) {
  if (maximum <= 0) return std::nullopt;
  const double percent =
      std::round(static_cast<double>(current) / static_cast<double>(maximum) * 100);
  // 2^63 is exactly representable; everything below it and from -2^63 up fits.
  constexpr double limit = 9223372036854775808.0;
  if (!(percent >= -limit && percent < limit)) return std::nullopt;
  return static_cast<std::int64_t>(percent);
}

PowerSnapshot snapshotOf(const PowerSources& sources, Instant now) {
  if (sources.empty()) return {.onACPower = true, .now = now};
  const PowerSource& first = sources.front();
  return {.onACPower = first.onAdapter,
          .batteryPercent = first.charge
                                ? batteryPercent(first.charge->current, first.charge->maximum)
                                : std::nullopt,
          .now = now};
}

}  // namespace tarnwick
