// One read of the machine's state on the real machine, as the companion makes every few seconds,
// and its three parts. "ForNobody" reads for a user that owns no process: the cost of scanning the
// process folder alone, beside the runner's own processes named.
// Goal: with a read every 5 s, the reads of a minute within the companion's idle budget of 5 ms
// (about 0.4 ms a read) on a machine of a few hundred processes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/machine/MachineState.hpp"

namespace tarnwick {
namespace {

constexpr uid_t kNobody = 65534;

MachineRoots rootsWithUser(uid_t user) {
  MachineRoots roots = linuxMachineRoots();
  roots.userName = userNameOf(user);
  return roots;
}

void ReadMachineState(benchmark::State& state) {
  const uid_t user = ::getuid();
  const MachineRoots roots = rootsWithUser(user);
  std::size_t names = 0;
  for (auto _ : state) {
    const MachineState machine = readMachineState(roots, user);
    names = machine.runningApplications.size();
    benchmark::DoNotOptimize(machine);
  }
  state.counters["names"] = static_cast<double>(names);
}
BENCHMARK(ReadMachineState);

void ReadMachineStateLookingUpTheUserName(benchmark::State& state) {
  const uid_t user = ::getuid();
  const MachineRoots roots = linuxMachineRoots();
  for (auto _ : state) benchmark::DoNotOptimize(readMachineState(roots, user));
}
BENCHMARK(ReadMachineStateLookingUpTheUserName);

void ReadRunningApplications(benchmark::State& state) {
  const uid_t user = ::getuid();
  for (auto _ : state) benchmark::DoNotOptimize(readRunningApplications("/proc", user));
}
BENCHMARK(ReadRunningApplications);

void ReadRunningApplicationsForNobody(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readRunningApplications("/proc", kNobody));
}
BENCHMARK(ReadRunningApplicationsForNobody);

void CountExternalDisplays(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(countExternalDisplays("/sys/class/drm"));
}
BENCHMARK(CountExternalDisplays);

void ReadMountedVolumeNames(benchmark::State& state) {
  const std::string user = userNameOf(::getuid());
  for (auto _ : state)
    benchmark::DoNotOptimize(readMountedVolumeNames("/proc/self/mountinfo", user));
}
BENCHMARK(ReadMountedVolumeNames);

}  // namespace
}  // namespace tarnwick
