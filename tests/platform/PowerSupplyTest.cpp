/*
 * Checks how a folder of power supply attribute files is turned into power source descriptions.
 * Each table row is written out as real files in a fresh temporary folder, the reader is pointed
 * at it, and its answer is compared whole with the expected list. A second test covers an empty
 * folder and an absent one, which both give no information instead of an empty list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "PowerSource.hpp"
#include "TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
using Attributes = std::map<std::string, std::string>;

// Lays out a power_supply folder: one subfolder per supply with its attribute files.
void layOut(const TempDir& root, const std::map<std::string, Attributes>& supplies) {
  // An attribute left out of the map gets no file, which is how a row says that a supply lacks a
  // counter or a status.
  for (const auto& [name, attributes] : supplies) {
    std::filesystem::create_directories(root / name);
    for (const auto& [file, text] : attributes) testing::writeFile(root / name + "/" + file, text);
  }
}

// Always sets all three keys, so the row for a battery without any capacity spells out its
// description by hand.
PowerSourceDescription battery(std::string state, PowerSourceValue current, PowerSourceValue maximum) {
  return {{"Power Source State", std::move(state)},
          {"Current Capacity", std::move(current)},
          {"Max Capacity", std::move(maximum)}};
}

TEST(SysfsPowerSourceReader, DescribesSystemBatteriesFromTheSupplies) {
  struct Case {
    const char* what;
    std::map<std::string, Attributes> supplies;
    // Compared in order: BAT0 has to come before BAT1.
    std::vector<std::optional<PowerSourceDescription>> expected;
  };
  // The files end in a newline and the expected values do not, so "80\n" must be read as the
  // number 80 and "unknown\n" as the bare text.
  const Attributes mainsOn{{"type", "Mains\n"}, {"online", "1\n"}};
  const Attributes mainsOff{{"type", "Mains\n"}, {"online", "0\n"}};
  // A listed mains or USB supply sets the state for the batteries beside it. With none listed each
  // battery's own status decides, so Discharging and Full differ within one row. Counters are
  // passed on unreduced, 29000 of 200000, while a percent capacity is paired with 100.
  const Case cases[] = {
      {"mains online, percent capacity",
       {{"AC", mainsOn}, {"BAT0", {{"type", "Battery\n"}, {"capacity", "80\n"}}}},
       {battery("AC Power", std::int64_t{80}, std::int64_t{100})}},
      {"on battery, energy counters",
       {{"AC", mainsOff},
        {"BAT0", {{"type", "Battery\n"}, {"energy_now", "29000\n"}, {"energy_full", "200000\n"}}}},
       {battery("Battery Power", std::int64_t{29000}, std::int64_t{200000})}},
      {"USB supply online, charge counters",
       {{"ucsi", {{"type", "USB\n"}, {"online", "1\n"}}},
        {"BAT1", {{"type", "Battery\n"}, {"charge_now", "1\n"}, {"charge_full", "8\n"}}}},
       {battery("AC Power", std::int64_t{1}, std::int64_t{8})}},
      {"no external supply listed: the battery's status",
       {{"BAT0", {{"type", "Battery\n"}, {"status", "Discharging\n"}, {"capacity", "57\n"}}},
        {"BAT1", {{"type", "Battery\n"}, {"status", "Full\n"}, {"capacity", "100\n"}}}},
       {battery("Battery Power", std::int64_t{57}, std::int64_t{100}),
        battery("AC Power", std::int64_t{100}, std::int64_t{100})}},
      {"a text where a number belongs stays text; no capacity, no capacity keys",
       {{"AC", mainsOn},
        {"BAT0", {{"type", "Battery\n"}, {"capacity", "unknown\n"}}},
        {"BAT1", {{"type", "Battery\n"}}}},
       {battery("AC Power", std::string("unknown"), std::int64_t{100}),
        PowerSourceDescription{{"Power Source State", std::string("AC Power")}}}},
      {"a peripheral's battery is not a power source",
       {{"AC", mainsOn}, {"hid-mouse", {{"type", "Battery\n"}, {"scope", "Device\n"}, {"capacity", "5\n"}}}},
       {}},
  };
  for (const Case& c : cases) {
    const TempDir root;
    layOut(root, c.supplies);
    // The wrapping matters for the peripheral row: supplies were found but none counts, so the
    // answer is a list with no entries, not the nullopt of the next test.
    EXPECT_EQ(SysfsPowerSourceReader(root.path()).powerSources(), PowerSources(c.expected)) << c.what;
  }
}

TEST(SysfsPowerSourceReader, NoSuppliesIsNoPowerInformation) {
  const TempDir root;
  EXPECT_EQ(SysfsPowerSourceReader(root.path()).powerSources(), std::nullopt);
  EXPECT_EQ(SysfsPowerSourceReader(root / "absent").powerSources(), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
