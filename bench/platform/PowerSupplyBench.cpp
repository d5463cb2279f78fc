// One read of the power supplies in a faked power_supply folder of an adapter and a battery, as
// the daemon makes at every poll: a reader made for the read (the folder listed and each uevent
// file opened, as every read did before descriptors were kept) against one reader kept (each kept
// file read again from its start). Goal: the kept reader's read a small part of the poll's 20 µs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/power/PowerSource.hpp"

namespace tarnwick {
namespace {

void writeText(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::abort();
  ::close(fd);
}

// A power_supply folder with AC and BAT0 as a laptop's kernel lists them, removed at exit.
class FakedSupplies {
 public:
  FakedSupplies() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-power-XXXXXX");
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::filesystem::create_directories(path_ + "/AC");
    std::filesystem::create_directories(path_ + "/BAT0");
    writeText(path_ + "/AC/uevent",
              "POWER_SUPPLY_NAME=AC\nPOWER_SUPPLY_TYPE=Mains\n"
              "POWER_SUPPLY_ONLINE=1\n");
    writeText(path_ + "/BAT0/uevent",
              "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\n"
              "POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_TECHNOLOGY=Li-ion\n"
              "POWER_SUPPLY_CYCLE_COUNT=0\nPOWER_SUPPLY_VOLTAGE_MIN_DESIGN=11400000\n"
              "POWER_SUPPLY_VOLTAGE_NOW=12600000\nPOWER_SUPPLY_POWER_NOW=9000000\n"
              "POWER_SUPPLY_ENERGY_FULL_DESIGN=57000000\nPOWER_SUPPLY_ENERGY_FULL=51000000\n"
              "POWER_SUPPLY_ENERGY_NOW=40800000\nPOWER_SUPPLY_CAPACITY=80\n"
              "POWER_SUPPLY_CAPACITY_LEVEL=Normal\nPOWER_SUPPLY_MODEL_NAME=5B10W13930\n"
              "POWER_SUPPLY_MANUFACTURER=SMP\nPOWER_SUPPLY_SERIAL_NUMBER=1234\n");
  }
  ~FakedSupplies() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FakedSupplies(const FakedSupplies&) = delete;
  FakedSupplies& operator=(const FakedSupplies&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void check(const PowerSources& sources) {
  if (sources.size() != 1 || !sources.front().onAdapter) std::abort();
}

void ReadPowerListingEachTime(benchmark::State& state) {
  const FakedSupplies supplies;
  for (auto _ : state) {
    const PowerSources sources = SysfsPowerSourceReader(supplies.path()).powerSources();
    benchmark::DoNotOptimize(sources);
  }
  check(SysfsPowerSourceReader(supplies.path()).powerSources());
}
BENCHMARK(ReadPowerListingEachTime);

void ReadPowerThroughKeptDescriptors(benchmark::State& state) {
  const FakedSupplies supplies;
  const SysfsPowerSourceReader reader(supplies.path());
  check(reader.powerSources());
  for (auto _ : state) {
    const PowerSources sources = reader.powerSources();
    benchmark::DoNotOptimize(sources);
  }
}
BENCHMARK(ReadPowerThroughKeptDescriptors);

}  // namespace
}  // namespace tarnwick
