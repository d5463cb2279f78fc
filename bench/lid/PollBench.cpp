// One poll's work (readLease, snapshot, decide) with 1, 10 and 100 relayed copies, beside a
// baseline that makes only the same directory listing and open/fstat/read/close calls.
// Goal: the poll at most twice the baseline, both growing linearly with the copies.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lid/CurrentDecision.hpp"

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
    for (int uid = 501; uid < 501 + copies; ++uid)
      write(paths.relayDirectory + "/" + std::to_string(uid) + ".json",
            LidLease::starting(now, 3600 + uid, 20, false).encode());
  }
  ~Sandbox() { std::filesystem::remove_all(root_); }

  LeasePaths paths;

 private:
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path) << bytes;
    std::filesystem::permissions(path, std::filesystem::perms(0600));
  }
  std::string root_;
};

void BM_PollWork(benchmark::State& state) {
  const Sandbox sandbox(static_cast<int>(state.range(0)));
  const FixedPowerSourceReader power(std::vector<std::optional<PowerSourceDescription>>{
      PowerSourceDescription{{"Power Source State", std::string("AC Power")},
                             {"Current Capacity", std::int64_t{80}},
                             {"Max Capacity", std::int64_t{100}}}});
  // The decision reads the leases, the power sources and the clock; nothing else is called.
  const DaemonSetup setup{
      .leases = sandbox.paths,
      .usersDirectory = {},
      .tool = {},
      .pollInterval = 0,
      .clock = currentInstant,
      .sleep = {},
      .runTool = {},
      .runToolToEnd = {},
      .powerSources = [&power] { return power.powerSources(); },
      .log = {},
      .watchTermination = {},
      .stopRequested = {},
  };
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

}  // namespace
}  // namespace tarnwick
