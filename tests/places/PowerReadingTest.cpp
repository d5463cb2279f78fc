/*
 * Checks how a list of power source descriptions is reduced to one snapshot of AC state, battery
 * percentage and time. A helper builds a description from three values of whatever type a row
 * needs, and the test runs each row's list through snapshotOf. Every row passes the same instant,
 * which must come back unchanged.
 */
#include <gtest/gtest.h>

#include <limits>

#include "places/PowerReading.hpp"

namespace tarnwick {
namespace {

PowerSourceDescription source(PowerSourceValue state, PowerSourceValue current,
                              PowerSourceValue maximum) {
  return {{"Power Source State", std::move(state)},
          {"Current Capacity", std::move(current)},
          {"Max Capacity", std::move(maximum)}};
}

TEST(PowerSnapshot, FirstDescribedSourceDecides) {
  using I = std::int64_t;
  const std::string ac = "AC Power";
  const std::string battery = "Battery Power";
  const I big = std::numeric_limits<I>::max();
  struct Case {
    const char* what;
    PowerSources sources;
    // With nothing described the answer is true; a described source whose state is missing or not
    // text counts as on battery.
    bool onACPower;
    // Empty when the maximum is 0, a capacity is not a number, or the result does not fit: the
    // largest 64-bit value out of 1 would be a hundred times too big.
    std::optional<I> percent;
  };
  // 29 of 200 is 14.5 on paper, but 0.145 has no exact double and a hundred times it falls just
  // below, hence 14. 1 of 8 is exactly 12.5 and goes to 13.
  const Case cases[] = {
      {"29 of 200 lands just below 14.5", {{source(ac, I{29}, I{200})}}, true, 14},
      {"1 of 8 rounds half away from zero", {{source(ac, I{1}, I{8})}}, true, 13},
      {"57 of 100", {{source(battery, I{57}, I{100})}}, false, 57},
      {"not clamped above 100", {{source(ac, I{150}, I{100})}}, true, 150},
      {"negative half rounds away from zero", {{source(ac, I{-1}, I{8})}}, true, -13},
      {"maximum 0", {{source(battery, I{5}, I{0})}}, false, std::nullopt},
      {"capacity as text", {{source(ac, std::string("57"), I{100})}}, true, std::nullopt},
      {"percent beyond 64 bits", {{source(ac, big, I{1})}}, true, std::nullopt},
      {"state missing",
       {{PowerSourceDescription{{"Current Capacity", I{50}}, {"Max Capacity", I{100}}}}},
       false,
       50},
      {"state of another type", {{source(std::monostate{}, I{50}, I{100})}}, false, 50},
      {"state as a number", {{source(I{1}, I{50}, I{100})}}, false, 50},
      {"undescribed sources skipped, later ones ignored",
       {{std::nullopt, source(battery, I{30}, I{100}), source(ac, I{90}, I{100})}},
       false,
       30},
      {"no power information", std::nullopt, true, std::nullopt},
      {"no sources", PowerSources(std::in_place), true, std::nullopt},
      {"no described source", {{std::nullopt, std::nullopt}}, true, std::nullopt},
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
