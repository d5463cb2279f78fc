/*
 * Power supply folders are laid out in a temporary directory and read back as a list of power
 * sources, one for each system battery. The table test covers how a supply's attributes become an
 * adapter state and a charge. The later tests change the files beneath a living reader: new
 * content in a known file shows at the next read, while supplies added, replaced or removed show
 * only after `rescan()`. That order of change, read, rescan and read again is what they check, so
 * a step moved changes what is proved.
 */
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
void layOut(const std::string& root, const std::map<std::string, Attributes>& supplies) {
  // Supplies not named are left as they are, so a second call on the same folder adds to it.
  for (const auto& [name, attributes] : supplies) {
    std::filesystem::create_directories(root + "/" + name);
    std::string uevent = "DEVTYPE=power_supply\nPOWER_SUPPLY_NAME=" + name + "\n";
    for (const auto& [key, text] : attributes) {
      std::string upper = key;
      // `toupper` is undefined for negative values, hence the step through `unsigned char`.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The pair "energy_now" and "29000" becomes the line POWER_SUPPLY_ENERGY_NOW=29000.
      uevent += "POWER_SUPPLY_" + upper + "=" + text + "\n";
    }
    testing::writeFile(root + "/" + name + "/uevent", uevent);
  }
}

// An expected source whose charge is known; one with an unknown charge has no `charge` at all and
// is built separately.
PowerSource battery(bool onAdapter, std::int64_t current, std::int64_t maximum) {
  return {.onAdapter = onAdapter, .charge = BatteryCharge{.current = current, .maximum = maximum}};
}

TEST(SysfsPowerSourceReader, ReadsSystemBatteriesFromTheSupplies) {
  struct Case {
    const char* what;
    std::map<std::string, Attributes> supplies;
    PowerSources expected;
  };
  const Attributes mainsOn{{"type", "Mains"}, {"online", "1"}};
  const Attributes mainsOff{{"type", "Mains"}, {"online", "0"}};
  // A battery whose figures cannot be used is still listed, with the adapter state alone.
  const PowerSource onAdapterUnknownCharge{.onAdapter = true};
  // The expected lists follow the supplies' names. An external supply decides over the battery's
  // own status: with AC at "2" even a "Charging" battery counts as off the adapter. Capacity comes
  // before the energy pair and that before the charge pair. A figure that is present but
  // unreadable ends the search, as with "5.0", whereas a missing half passes it on: energy_now
  // alone leads to the charge pair, 3 of 4. A capacity of -3 is a whole number and is kept.
  const Case cases[] = {
      {"mains online, percent capacity",
       {{"AC", mainsOn}, {"BAT0", {{"type", "Battery"}, {"capacity", "80"}}}},
       {battery(true, 80, 100)}},
      {"on battery, energy counters",
       {{"AC", mainsOff},
        {"BAT0", {{"type", "Battery"}, {"energy_now", "29000"}, {"energy_full", "200000"}}}},
       {battery(false, 29000, 200000)}},
      {"USB supply online, charge counters",
       {{"ucsi", {{"type", "USB"}, {"online", "1"}}},
        {"BAT1", {{"type", "Battery"}, {"charge_now", "1"}, {"charge_full", "8"}}}},
       {battery(true, 1, 8)}},
      {"no external supply listed: the battery's status",
       {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"}}},
        {"BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}},
        {"BAT2", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "9"}}},
        {"BAT3", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "1"}}}},
       {battery(false, 57, 100), battery(true, 100, 100), battery(true, 9, 100),
        battery(true, 1, 100)}},
      {"an unknown or missing status is the battery",
       {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}, {"capacity", "57"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", "58"}}}},
       {battery(false, 57, 100), battery(false, 58, 100)}},
      {"an external supply online only with 1",
       {{"AC", {{"type", "Mains"}, {"online", "2"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"}}}},
       {battery(false, 50, 100)}},
      {"a figure that is not a whole number leaves the charge unknown, with no fallback",
       {{"AC", mainsOn},
        {"BAT0",
         {{"type", "Battery"}, {"capacity", "unknown"}, {"energy_now", "1"}, {"energy_full", "2"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", ""}}},
        {"BAT2",
         {{"type", "Battery"},
          {"energy_now", "5"},
          {"energy_full", "5.0"},
          {"charge_now", "1"},
          {"charge_full", "2"}}},
        {"BAT3", {{"type", "Battery"}}}},
       {onAdapterUnknownCharge, onAdapterUnknownCharge, onAdapterUnknownCharge,
        onAdapterUnknownCharge}},
      {"an incomplete pair gives way to the next; figures beyond 64 bits are unknown",
       {{"AC", mainsOn},
        {"BAT0",
         {{"type", "Battery"}, {"energy_now", "7"}, {"charge_now", "3"}, {"charge_full", "4"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", "99999999999999999999"}}},
        {"BAT2", {{"type", "Battery"}, {"capacity", "-3"}}}},
       {battery(true, 3, 4), onAdapterUnknownCharge, battery(true, -3, 100)}},
      {"a peripheral's battery is not a power source",
       {{"AC", mainsOn},
        {"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}},
       {}},
  };
  for (const Case& c : cases) {
    const TempDir root;
    layOut(root.path(), c.supplies);
    // The reader is built after the files are laid out, so no rescan is needed here.
    EXPECT_EQ(SysfsPowerSourceReader(root.path()).powerSources(), c.expected) << c.what;
  }
}

// An empty folder and one that does not exist give the same empty list.
TEST(SysfsPowerSourceReader, NoSuppliesIsNoSource) {
  const TempDir root;
  EXPECT_EQ(SysfsPowerSourceReader(root.path()).powerSources(), PowerSources());
  EXPECT_EQ(SysfsPowerSourceReader(root / "absent").powerSources(), PowerSources());
}

// The kept files are read afresh, and a read looks no name up: a file renamed over a supply's
// name is seen once the folder is listed again, and the folder kept is listed even when moved.
TEST(SysfsPowerSourceReader, ReadsThroughTheDescriptorsKept) {
  const TempDir root;
  const std::string folder = root / "power";
  std::filesystem::create_directories(folder);
  const auto uevent = [&folder](const std::string& name) {
    return folder + "/" + name + "/uevent";
  };
  layOut(folder, {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                  {"BAT0", {{"type", "Battery"}, {"capacity", "80"}}}});
  // Not const, because `rescan()` changes what the reader holds; reading alone works on a const
  // reader, as the copy below shows.
  SysfsPowerSourceReader reader(folder);
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(true, 80, 100)});

  // Both files are rewritten under their old names, so the descriptors already held see the new
  // content: adapter off, 60 of 100.
  testing::writeFile(uevent("AC"), "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=0\n");
  testing::writeFile(uevent("BAT0"), "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=60\n");
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(false, 60, 100)}) << "changed in place";

  // This puts a different file under the name, and the descriptor held still leads to the old one
  // with 60. Moving the folder as well makes any lookup by the old path fail, so the unchanged
  // answer can only come from what is held.
  testing::replaceFile(uevent("BAT0"), "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=5\n");
  std::filesystem::rename(folder, root / "moved");
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(false, 60, 100)}) << "no name looked up";
  // Taken before the rescan, so that it holds the earlier files and can be compared afterwards.
  const SysfsPowerSourceReader copy = reader;
  // The old path is gone by now, so listing works only through the folder held; it finds the
  // replaced file with 5.
  reader.rescan();
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(false, 5, 100)}) << "listed again";
  EXPECT_EQ(copy.powerSources(), PowerSources{battery(false, 60, 100)}) << "a copy keeps its own";
}

// Follows one reader from a missing folder through additions to removals, with a read before a
// rescan wherever the old answer must still stand.
TEST(SysfsPowerSourceReader, TakesSuppliesAddedOrRemovedAtRescanOnly) {
  const TempDir root;
  const std::string folder = root / "power";
  SysfsPowerSourceReader reader(folder);
  EXPECT_EQ(reader.powerSources(), PowerSources()) << "a folder missing at first";
  std::filesystem::create_directories(folder);
  layOut(folder, {{"BAT1", {{"type", "Battery"}, {"capacity", "50"}}}});
  EXPECT_EQ(reader.powerSources(), PowerSources()) << "made after the first read";
  // Nothing could be held from the missing folder, so this rescan has to find it by its path.
  reader.rescan();
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(false, 50, 100)});

  layOut(folder, {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                  {"BAT0", {{"type", "Battery"}, {"capacity", "70"}}}});
  // The adapter is online on disk but not yet listed, so BAT1 still counts as running on battery.
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(false, 50, 100)}) << "added, not listed";
  reader.rescan();
  // BAT0 comes first although BAT1 was known earlier, and the one adapter applies to both
  // batteries.
  EXPECT_EQ(reader.powerSources(), (PowerSources{battery(true, 70, 100), battery(true, 50, 100)}));

  std::filesystem::remove_all(folder + "/AC");
  std::filesystem::remove_all(folder + "/BAT1");
  reader.rescan();
  // With AC gone no external supply is left, and BAT0 gives no status, so it counts as on battery
  // again.
  EXPECT_EQ(reader.powerSources(), PowerSources{battery(false, 70, 100)}) << "removed";
}

}  // namespace
}  // namespace tarnwick
