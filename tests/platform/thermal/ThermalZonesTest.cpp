// The thermal zones of a faked thermal class folder: which entries are zones, which trip point is
// a zone's, and that a read goes through the kept descriptors while a listing waits for rescan().
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/thermal/ThermalZones.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Writes `text` into the file at `path` in place, as sysfs's attribute keeps its inode.
void rewrite(const std::string& path, const std::string& text) {
  testing::writeFile(path, text);
}

// A zone folder `name` below `root` with its type, temperature and trip points (type, temp).
void zone(const std::string& root, const std::string& name, const std::string& type,
          const std::string& temperature,
          const std::vector<std::pair<std::string, std::string>>& trips = {}) {
  const std::string folder = root + "/" + name;
  fs::create_directories(folder);
  rewrite(folder + "/type", type + "\n");
  rewrite(folder + "/temp", temperature + "\n");
  for (std::size_t n = 0; n < trips.size(); ++n) {
    const std::string stem = folder + "/trip_point_" + std::to_string(n) + "_";
    rewrite(stem + "type", trips[n].first + "\n");
    rewrite(stem + "temp", trips[n].second + "\n");
  }
}

TEST(ThermalZones, ZonesInNumberOrderWithTheirFirstTripPointAgainstHeat) {
  const TempDir sandbox;
  const std::string root = sandbox / "thermal";
  zone(root, "thermal_zone10", "x86_pkg_temp", "55000", {{"passive", "0"}, {"critical", "105000"}});
  zone(root, "thermal_zone2", "acpitz", "47500",
       {{"active", "60000"}, {"passive", "95000"}, {"hot", "98000"}});
  zone(root, "thermal_zone3", "iwlwifi_1", "unknown");
  zone(root, "thermal_zone4", "pch", "40000", {{"hot", "90000"}, {"critical", "100000"}});
  // A gap in the numbering ends the trip points.
  zone(root, "thermal_zone5", "gap", "40000", {{"active", "50000"}});
  rewrite(root + "/thermal_zone5/trip_point_2_type", "critical\n");
  rewrite(root + "/thermal_zone5/trip_point_2_temp", "100000\n");
  // Not zones: a cooling device, a zone without a temperature, a stray file.
  zone(root, "cooling_device0", "Processor", "0");
  fs::create_directories(root + "/thermal_zone7");
  rewrite(root + "/thermal_zone", "");

  SysfsThermalZones reader(root);
  const std::span<const ThermalZone> zones = reader.read();
  const std::vector<ThermalZone> expected{
      {"thermal_zone2", "acpitz", 47500, TripPoint{TripKind::passive, 95000}},
      {"thermal_zone3", "iwlwifi_1", std::nullopt, std::nullopt},
      {"thermal_zone4", "pch", 40000, TripPoint{TripKind::hot, 90000}},
      {"thermal_zone5", "gap", 40000, std::nullopt},
      {"thermal_zone10", "x86_pkg_temp", 55000, TripPoint{TripKind::critical, 105000}},
  };
  EXPECT_EQ(std::vector<ThermalZone>(zones.begin(), zones.end()), expected);
}

// A read rereads the kept temp file; trip points changed, zones added and zones renamed away show
// only after rescan(). A folder that is missing at first is opened at a rescan.
TEST(ThermalZones, ReadsThroughTheKeptDescriptorsUntilARescan) {
  const TempDir sandbox;
  const std::string root = sandbox / "thermal";
  SysfsThermalZones reader(root);
  EXPECT_TRUE(reader.read().empty());

  zone(root, "thermal_zone0", "acpitz", "50000", {{"hot", "95000"}});
  EXPECT_TRUE(reader.read().empty()) << "listed only at a rescan";
  reader.rescan();
  ASSERT_EQ(reader.read().size(), 1u);

  rewrite(root + "/thermal_zone0/temp", "93000\n");
  rewrite(root + "/thermal_zone0/trip_point_0_temp", "99000\n");
  zone(root, "thermal_zone1", "pch", "40000");
  // The kept file is read even once its name is gone.
  fs::rename(root + "/thermal_zone0", root + "/old");
  std::span<const ThermalZone> zones = reader.read();
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].milliCelsius, 93000);
  EXPECT_EQ(zones[0].trip, (TripPoint{TripKind::hot, 95000}));

  reader.rescan();
  zones = reader.read();
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].name, "thermal_zone1");
  EXPECT_EQ(zones[0].milliCelsius, 40000);
}

}  // namespace
}  // namespace tarnwick
