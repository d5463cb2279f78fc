#include <gtest/gtest.h>

#include <limits>

#include "places/PowerReading.hpp"

namespace tarnwick {
namespace {

PowerSource source(bool onAdapter, std::int64_t current, std::int64_t maximum) {
  return {.onAdapter = onAdapter, .charge = BatteryCharge{.current = current, .maximum = maximum}};
}

TEST(PowerSnapshot, FirstSourceDecides) {
  using I = std::int64_t;
  const bool ac = true;
  const bool battery = false;
  const I big = std::numeric_limits<I>::max();
  struct Case {
    const char* what;
    PowerSources sources;
    bool onACPower;
    std::optional<I> percent;
  };
  const Case cases[] = {
      {"29 of 200 lands just below 14.5", {source(ac, 29, 200)}, true, 14},
      {"1 of 8 rounds half away from zero", {source(ac, 1, 8)}, true, 13},
      {"57 of 100", {source(battery, 57, 100)}, false, 57},
      {"not clamped above 100", {source(ac, 150, 100)}, true, 150},
      {"negative half rounds away from zero", {source(ac, -1, 8)}, true, -13},
      {"maximum 0", {source(battery, 5, 0)}, false, std::nullopt},
      {"charge unknown", {PowerSource{.onAdapter = true}}, true, std::nullopt},
      {"percent beyond 64 bits", {source(ac, big, 1)}, true, std::nullopt},
      {"later sources ignored", {source(battery, 30, 100), source(ac, 90, 100)}, false, 30},
      {"no sources", {}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const PowerSnapshot snapshot = snapshotOf(c.sources, instantFromUnix(100));
    EXPECT_EQ(snapshot.onACPower, c.onACPower) << c.what;
    EXPECT_EQ(snapshot.batteryPercent, c.percent) << c.what;
    EXPECT_EQ(snapshot.now, instantFromUnix(100)) << c.what;
  }
}

}  // namespace
}  // namespace tarnwick
