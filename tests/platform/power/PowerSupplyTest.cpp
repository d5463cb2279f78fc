#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

#include "platform/power/PowerSource.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
using Attributes = std::map<std::string, std::string>;

// Lays out a power_supply folder: one subfolder per supply with its uevent file, as the kernel
// writes it ("type" becomes POWER_SUPPLY_TYPE).
void layOut(const TempDir& root, const std::map<std::string, Attributes>& supplies) {
  for (const auto& [name, attributes] : supplies) {
    std::filesystem::create_directories(root / name);
    std::string uevent = "DEVTYPE=power_supply\nPOWER_SUPPLY_NAME=" + name + "\n";
    for (const auto& [key, text] : attributes) {
      std::string upper = key;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      uevent += "POWER_SUPPLY_" + upper + "=" + text + "\n";
    }
    testing::writeFile(root / name + "/uevent", uevent);
  }
}

PowerSourceDescription battery(std::string state, PowerSourceValue current,
                               PowerSourceValue maximum) {
  return {{"Power Source State", std::move(state)},
          {"Current Capacity", std::move(current)},
          {"Max Capacity", std::move(maximum)}};
}

TEST(SysfsPowerSourceReader, DescribesSystemBatteriesFromTheSupplies) {
  struct Case {
    const char* what;
    std::map<std::string, Attributes> supplies;
    std::vector<std::optional<PowerSourceDescription>> expected;
  };
  const Attributes mainsOn{{"type", "Mains"}, {"online", "1"}};
  const Attributes mainsOff{{"type", "Mains"}, {"online", "0"}};
  const Case cases[] = {
      {"mains online, percent capacity",
       {{"AC", mainsOn}, {"BAT0", {{"type", "Battery"}, {"capacity", "80"}}}},
       {battery("AC Power", std::int64_t{80}, std::int64_t{100})}},
      {"on battery, energy counters",
       {{"AC", mainsOff},
        {"BAT0", {{"type", "Battery"}, {"energy_now", "29000"}, {"energy_full", "200000"}}}},
       {battery("Battery Power", std::int64_t{29000}, std::int64_t{200000})}},
      {"USB supply online, charge counters",
       {{"ucsi", {{"type", "USB"}, {"online", "1"}}},
        {"BAT1", {{"type", "Battery"}, {"charge_now", "1"}, {"charge_full", "8"}}}},
       {battery("AC Power", std::int64_t{1}, std::int64_t{8})}},
      {"no external supply listed: the battery's status",
       {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"}}},
        {"BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
       {battery("Battery Power", std::int64_t{57}, std::int64_t{100}),
        battery("AC Power", std::int64_t{100}, std::int64_t{100})}},
      {"a text where a number belongs stays text; no capacity, no capacity keys",
       {{"AC", mainsOn},
        {"BAT0", {{"type", "Battery"}, {"capacity", "unknown"}}},
        {"BAT1", {{"type", "Battery"}}}},
       {battery("AC Power", std::string("unknown"), std::int64_t{100}),
        PowerSourceDescription{{"Power Source State", std::string("AC Power")}}}},
      {"a peripheral's battery is not a power source",
       {{"AC", mainsOn},
        {"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}},
       {}},
  };
  for (const Case& c : cases) {
    const TempDir root;
    layOut(root, c.supplies);
    EXPECT_EQ(SysfsPowerSourceReader(root.path()).powerSources(), PowerSources(c.expected))
        << c.what;
  }
}

TEST(SysfsPowerSourceReader, NoSuppliesIsNoPowerInformation) {
  const TempDir root;
  EXPECT_EQ(SysfsPowerSourceReader(root.path()).powerSources(), std::nullopt);
  EXPECT_EQ(SysfsPowerSourceReader(root / "absent").powerSources(), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
