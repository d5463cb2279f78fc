// The heat guard's read at each poll while the lid is closed: three thermal zones' temperatures
// through their kept descriptors (the listing and the trip points done once, before), beside the
// guard's look at them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lid/HeatGuard.hpp"
#include "platform/thermal/ThermalZones.hpp"

namespace tarnwick {
namespace {

// A folder of the benchmark's own with three zones, removed at the end.
class ThermalFolder {
 public:
  ThermalFolder() {
    char pattern[] = "/tmp/tarnwick-thermal-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    const char* types[] = {"acpitz", "x86_pkg_temp", "pch_cannonlake"};
    for (int n = 0; n < 3; ++n) {
      const std::string zone = root_ + "/thermal_zone" + std::to_string(n);
      std::filesystem::create_directories(zone);
      std::ofstream(zone + "/type") << types[n] << "\n";
      std::ofstream(zone + "/temp") << 45000 + n * 1000 << "\n";
      std::ofstream(zone + "/trip_point_0_type") << "active\n";
      std::ofstream(zone + "/trip_point_0_temp") << "60000\n";
      std::ofstream(zone + "/trip_point_1_type") << "hot\n";
      std::ofstream(zone + "/trip_point_1_temp") << "95000\n";
    }
  }
  ~ThermalFolder() { std::filesystem::remove_all(root_); }
  ThermalFolder(const ThermalFolder&) = delete;
  ThermalFolder& operator=(const ThermalFolder&) = delete;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

void BM_ReadThreeZones(benchmark::State& state) {
  const ThermalFolder folder;
  SysfsThermalZones zones(folder.root());
  if (zones.read().size() != 3) state.SkipWithError("the zones were not listed");
  for (auto _ : state) benchmark::DoNotOptimize(zones.read().data());
}
BENCHMARK(BM_ReadThreeZones);

// The read and the guard's look, as one poll with the lid closed and the override on makes them.
void BM_ReadAndLookAtThreeZones(benchmark::State& state) {
  const ThermalFolder folder;
  SysfsThermalZones zones(folder.root());
  HeatGuard guard(kHeatGuardTimes);
  const Instant now = currentInstant();
  for (auto _ : state) benchmark::DoNotOptimize(guard.observe(now, true, true, zones.read()));
}
BENCHMARK(BM_ReadAndLookAtThreeZones);

}  // namespace
}  // namespace tarnwick
