// One poll's work (readLease, snapshot, decide) with 1, 10 and 100 relayed copies, beside a
// baseline that makes only the same directory listing and open/fstat/read/close calls.
// Goal: the poll at most twice the baseline, both growing linearly with the copies. The copies
// bear their owners' names; when not run as root they all belong to the runner, so only one is
// believed and read.
// And one poll of a relay directory flooded with 1,500 planted 64 KiB files under wrong names
// beside one valid copy, against the valid copy alone. Goal: the flooded poll at most 10 ms.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lid/CurrentDecision.hpp"
#include "places/LidProfile.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {
namespace {

// A relay directory holding `copies` relayed leases, plus a fixed lease file; removed at the end.
class Sandbox {
 public:
  explicit Sandbox(int copies) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    paths.leaseFile = root_ + "/lease.json";
    paths.relayDirectory = root_ + "/relay";
    std::filesystem::create_directory(paths.relayDirectory);
    const Instant now = currentInstant();
    write(paths.leaseFile, LidLease::starting(now, 600, 20, false).encode());
    for (int uid = 501; uid < 501 + copies; ++uid) {
      const std::string copy = paths.relayDirectory + "/" + std::to_string(uid) + ".json";
      write(copy, LidLease::starting(now, 3600 + uid, 20, false).encode());
      if (::geteuid() == 0 && ::chown(copy.c_str(), static_cast<uid_t>(uid), 0) != 0) std::abort();
    }
  }

  /// Plants `count` files of `size` bytes of floating-point text under names that are not their
  /// owner's (decimal names, so each costs the look at its attributes).
  void plant(int count, std::size_t size) const {
    std::string text;
    while (text.size() < size) text += "3.14159265358979e+300,";
    text.resize(size);
    for (int i = 0; i < count; ++i)
      write(paths.relayDirectory + "/" + std::to_string(1'000'000 + i) + ".json", text);
  }

  /// Replaces the relay directory's contents with the runner's own valid copy alone.
  void ownCopyAlone() const {
    std::filesystem::remove_all(paths.relayDirectory);
    std::filesystem::create_directory(paths.relayDirectory);
    write(paths.relayDirectory + "/" + std::to_string(::geteuid()) + ".json",
          LidLease::starting(currentInstant(), 3600, 20, false).encode());
  }
  ~Sandbox() { std::filesystem::remove_all(root_); }

  LeasePaths paths = kMacosProfile.leases;

 private:
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path) << bytes;
    std::filesystem::permissions(path, std::filesystem::perms(0600));
  }
  std::string root_;
};

const FixedPowerSourceReader& onAdapter() {
  static const FixedPowerSourceReader power(
      {{.onAdapter = true, .charge = BatteryCharge{.current = 80, .maximum = 100}}});
  return power;
}

// The daemon's setup for one poll of `paths`: the decision reads the leases, the power sources
// and the clock, and looks for a stop between candidates as the daemon does (a poll of a
// descriptor that never turns readable); nothing else is called.
DaemonSetup pollSetup(const LeasePaths& paths, int stopDescriptor) {
  const FixedPowerSourceReader& power = onAdapter();
  return DaemonSetup{
      .leases = paths,
      .texts = {},
      .usersDirectory = {},
      .pollInterval = 0,
      .clock = currentInstant,
      .sleep = {},
      .watchFolders = {},
      .switchOverride = {},
      .finalSwitchOff = {},
      .powerSources = [&power] { return power.powerSources(); },
      .log = {},
      .watchTermination = {},
      .stopRequested =
          [stopDescriptor] {
            pollfd fd{stopDescriptor, POLLIN, 0};
            return ::poll(&fd, 1, 0) > 0;
          },
      .readCopies = {},
  };
}

void BM_PollWork(benchmark::State& state) {
  const Sandbox sandbox(static_cast<int>(state.range(0)));
  const UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  const DaemonSetup setup = pollSetup(sandbox.paths, stop.get());
  for (auto _ : state) benchmark::DoNotOptimize(currentDecision(setup));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PollWork)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

void BM_SystemCallsOnly(benchmark::State& state) {
  const Sandbox sandbox(static_cast<int>(state.range(0)));
  char buffer[65537];
  const auto readOne = [&buffer](int directory, const char* name) {
    const int fd = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status;
    ::fstat(fd, &status);
    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    ::close(fd);
  };
  for (auto _ : state) {
    readOne(AT_FDCWD, sandbox.paths.leaseFile.c_str());
    const int directory =
        ::open(sandbox.paths.relayDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = ::fdopendir(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] != '.') readOne(directory, entry->d_name);
    }
    ::closedir(listing);
    ::close(directory);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SystemCallsOnly)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

// One poll with the runner's valid relayed copy, the relay directory flooded (range 1) or not.
void BM_PollFloodedRelayDirectory(benchmark::State& state) {
  const Sandbox sandbox(0);
  sandbox.ownCopyAlone();
  if (state.range(0) != 0) sandbox.plant(1500, std::size_t{64} * 1024);
  const UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  const DaemonSetup setup = pollSetup(sandbox.paths, stop.get());
  if (!currentDecision(setup)->keepsAwake()) {
    state.SkipWithError("the valid copy was not believed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(currentDecision(setup));
}
BENCHMARK(BM_PollFloodedRelayDirectory)
    ->ArgName("planted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
