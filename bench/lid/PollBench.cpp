// One poll's work (the leases read, the power snapshot, the decision) in the Linux profile's layout
// with 1, 10 and 100 users' copies in their runtime folders beside the fixed lease file, the copies
// looked at by the daemon's own reader (a worker thread a look, waited for within its time limit),
// beside a baseline that makes only the same directory listing and open/fstat/read/close calls.
// Goal: the poll at most twice the baseline, both growing linearly with the copies. Each runtime
// folder, copy folder and copy belongs to the user it is named for; when not run as root they all
// belong to the runner, so the daemon leaves every folder out and reads the fixed file alone.
// And one poll with the runner's copy folder flooded with 1,500 planted 64 KiB files under other
// names beside its valid copy, against the valid copy alone. Goal: the flooded poll at most 10 ms.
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

#include "lid/CopyReading.hpp"
#include "lid/CurrentDecision.hpp"
#include "lid/SystemServices.hpp"
#include "places/LidProfile.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {
namespace {

constexpr int kFirstUser = 1000;

// The fixed lease file and a runtime root holding `copies` users' folders, each with its copy;
// removed at the end.
class Sandbox {
 public:
  explicit Sandbox(int copies) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    paths.leaseFile = root_ + "/lease.json";
    paths.runtimeRoot = root_ + "/run";
    std::filesystem::create_directory(paths.runtimeRoot);
    const Instant now = currentInstant();
    write(paths.leaseFile, LidLease::starting(now, 600, 20, false).encode());
    for (int uid = kFirstUser; uid < kFirstUser + copies; ++uid)
      placeCopy(static_cast<uid_t>(uid), LidLease::starting(now, 3600 + uid, 20, false));
  }

  /// Plants `count` files of `size` bytes of floating-point text under other names beside the
  /// runner's copy.
  void plant(int count, std::size_t size) const {
    std::string text;
    while (text.size() < size) text += "3.14159265358979e+300,";
    text.resize(size);
    for (int i = 0; i < count; ++i)
      write(copyFolder(::geteuid()) + "/" + std::to_string(1'000'000 + i) + ".json", text);
  }

  /// Replaces the runtime root's contents with the runner's own folder and valid copy alone.
  void ownCopyAlone() const {
    std::filesystem::remove_all(paths.runtimeRoot);
    std::filesystem::create_directory(paths.runtimeRoot);
    placeCopy(::geteuid(), LidLease::starting(currentInstant(), 3600, 20, false));
  }
  ~Sandbox() { std::filesystem::remove_all(root_); }

  LeasePaths paths = kLinuxProfile.leases;

 private:
  std::string copyFolder(uid_t uid) const {
    return paths.runtimeRoot + "/" + std::to_string(uid) + "/" + std::string(kRuntimeCopyFolder);
  }
  // User `uid`'s runtime folder, copy folder and copy holding `lease`, all the user's when the
  // runner may give them away.
  void placeCopy(uid_t uid, const LidLease& lease) const {
    const std::string folder = copyFolder(uid);
    const std::string copy = folder + "/" + std::string(kRuntimeCopyName);
    std::filesystem::create_directories(folder);
    write(copy, lease.encode());
    for (const std::string& path : {paths.runtimeRoot + "/" + std::to_string(uid), folder, copy}) {
      if (path != copy) std::filesystem::permissions(path, std::filesystem::perms(0700));
      if (::geteuid() == 0 && ::chown(path.c_str(), uid, uid) != 0) std::abort();
    }
  }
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

// The daemon's setup for one poll of `paths`: the decision reads the leases (the users' copies
// through `reader`, or one after the other in this thread without one), the power sources and the
// clock, and looks for a stop between candidates as the daemon does (a poll of a descriptor that
// never turns readable); nothing else is called.
DaemonSetup pollSetup(const LeasePaths& paths, CopyReader* reader, int stopDescriptor) {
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
      .readCopies = reader ? ReadCopies([reader](std::vector<UserRuntimeFolder> folders,
                                                 OwnerRange trustedOwners,
                                                 const std::function<bool()>& stopRequested) {
        return reader->read(std::move(folders), trustedOwners, stopRequested);
      })
                           : ReadCopies(),
  };
}

// The CPU time of every thread of the process: the reader's workers included.
void BM_PollWork(benchmark::State& state) {
  const Sandbox sandbox(static_cast<int>(state.range(0)));
  const UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  CopyReader reader(kCopyReadingLimit);
  const DaemonSetup setup = pollSetup(sandbox.paths, &reader, stop.get());
  for (auto _ : state) benchmark::DoNotOptimize(currentDecision(setup));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PollWork)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Complexity(benchmark::oN)
    ->MeasureProcessCPUTime();

// The same poll with the copies looked at one after the other in this thread: what the workers
// add is the difference.
void BM_PollWorkInOneThread(benchmark::State& state) {
  const Sandbox sandbox(static_cast<int>(state.range(0)));
  const UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  const DaemonSetup setup = pollSetup(sandbox.paths, nullptr, stop.get());
  for (auto _ : state) benchmark::DoNotOptimize(currentDecision(setup));
}
BENCHMARK(BM_PollWorkInOneThread)->Arg(1)->Arg(10)->Arg(100);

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
  const std::string copy = std::string(kRuntimeCopyFolder) + "/" + std::string(kRuntimeCopyName);
  for (auto _ : state) {
    readOne(AT_FDCWD, sandbox.paths.leaseFile.c_str());
    const int root = ::open(sandbox.paths.runtimeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = ::fdopendir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] == '.') continue;
      const int folder =
          ::openat(root, entry->d_name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat status;
      ::fstat(folder, &status);
      readOne(folder, copy.c_str());
      ::close(folder);
    }
    ::closedir(listing);
    ::close(root);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SystemCallsOnly)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

// One poll with the runner's valid copy, its copy folder flooded (range 1) or not.
void BM_PollFloodedCopyFolder(benchmark::State& state) {
  const Sandbox sandbox(0);
  sandbox.ownCopyAlone();
  if (state.range(0) != 0) sandbox.plant(1500, std::size_t{64} * 1024);
  const UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  CopyReader reader(kCopyReadingLimit);
  const DaemonSetup setup = pollSetup(sandbox.paths, &reader, stop.get());
  if (!currentDecision(setup)->keepsAwake()) {
    state.SkipWithError("the valid copy was not believed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(currentDecision(setup));
}
BENCHMARK(BM_PollFloodedCopyFolder)
    ->ArgName("planted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
