// The power rule over power-source descriptions.
#include "places/PowerReading.hpp"

#include <cmath>

namespace tarnwick {
namespace {

// Null when the key is missing and also when its value has another type, so callers need one test.
// The pointer leads into `description` and must not outlive it.
template <class T>
const T* valueOf(const PowerSourceDescription& description, std::string_view key) {
  const auto found = description.find(key);
  return found == description.end() ? nullptr : std::get_if<T>(&found->second);
}

}  // namespace

std::optional<std::int64_t> batteryPercent(std::int64_t current, std::int64_t maximum) {
  if (maximum <= 0) return std::nullopt;
  const double percent =
      std::round(static_cast<double>(current) / static_cast<double>(maximum) * 100);
  // 2^63 is exactly representable; everything below it and from -2^63 up fits.
  constexpr double limit = 9223372036854775808.0;
  // Casting a double outside this range to a 64-bit integer is undefined, so the test comes first:
  // a current of 2^62 with a maximum of 1 gives about 4.6e20 and returns nothing.
  if (!(percent >= -limit && percent < limit)) return std::nullopt;
  return static_cast<std::int64_t>(percent);
}

PowerSnapshot snapshotOf(const PowerSources& sources, Instant now) {
  PowerSnapshot result{.onACPower = true, .now = now};
  if (!sources) return result;
  for (const std::optional<PowerSourceDescription>& description : *sources) {
    if (!description) continue;
    const auto* state = valueOf<std::string>(*description, "Power Source State");
    // A described source whose state is missing or not text counts as off the adapter, unlike
    // having no source at all.
    result.onACPower = state && *state == "AC Power";
    const auto* current = valueOf<std::int64_t>(*description, "Current Capacity");
    const auto* maximum = valueOf<std::int64_t>(*description, "Max Capacity");
    if (current && maximum) result.batteryPercent = batteryPercent(*current, *maximum);
    // The first described source decides alone, even when it lacks a capacity.
    break;
  }
  return result;
}

}  // namespace tarnwick
