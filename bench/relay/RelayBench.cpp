// The relay's costs in the Linux profile's layout (the copy in the user's private runtime folder on
// a tmpfs, the app's lease a file): how long a lease sent by a client takes to stand as the relayed
// copy, served as the agent's loop serves it (goal: median at most 5 ms), and the CPU time of one
// pass of the agent's loop.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "places/LidSettings.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "relay/RelayAgent.hpp"
#include "relay/RelayReceiver.hpp"
#include "relay/client/LeaseRelayClient.hpp"

namespace tarnwick {
namespace {

const std::string kLeases[2] = {
    R"({"expiresAt":"2026-12-16T20:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
    R"("minimumBatteryPercent":20,"requiresPowerAdapter":false})",
    R"({"expiresAt":"2026-12-16T21:00:00Z","heartbeatAt":"2026-12-16T12:00:05Z",)"
    R"("minimumBatteryPercent":20,"requiresPowerAdapter":false})",
};

void ignore(std::string_view) {}

/// A fresh folder, removed with everything in it: on a tmpfs where there is one (/dev/shm), as
/// the users' runtime folders are, so that writing and syncing the copy costs what it costs on the
/// real system; else under the temporary directory.
class Folder {
 public:
  Folder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = base / "tarnwick-bench-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// The user's private runtime folder in `folder`, with the folder of its relayed copy.
struct RuntimeFolder {
  explicit RuntimeFolder(const Folder& folder)
      : path(folder / "run"), copyFolder(path + "/" + std::string(kRuntimeCopyFolder)) {
    std::filesystem::create_directories(copyFolder);
    for (const std::string& made : {path, copyFolder})
      std::filesystem::permissions(made, std::filesystem::perms::owner_all);
  }
  /// A receiver of this user's copy in the folder.
  RelayReceiver receiver() const {
    return {copyFolder + "/" + std::string(kRuntimeCopyName), ::getuid(), ignore, currentInstant,
            CopyFolder::privateToUser};
  }

  std::string path;
  std::string copyFolder;
};

/// From the client's send to the rename that puts the copy in place, seen through inotify.
void BM_RelayToCopyInPlace(benchmark::State& state) {
  const Folder folder;
  const RuntimeFolder runtime(folder);
  RelayReceiver receiver = runtime.receiver();
  Result<UniqueFd> socket = listenAt(runtime.path + "/bench.relay");
  if (!socket) return state.SkipWithError(socket.error().message().c_str());
  std::vector<Listener> listeners;
  listeners.push_back({"bench.relay", std::move(socket).value()});
  ConnectionSet connections = receiver.connections(std::move(listeners));
  Result<LeaseRelayClient> client = LeaseRelayClient::connect(runtime.path + "/bench.relay");
  if (!client) return state.SkipWithError(client.error().message().c_str());
  const UniqueFd watch(::inotify_init1(IN_CLOEXEC));
  ::inotify_add_watch(watch.get(), runtime.copyFolder.c_str(), IN_MOVED_TO);

  std::vector<double> milliseconds;
  std::vector<pollfd> fds;
  alignas(inotify_event) char events[4096];
  std::size_t sent = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (const Result<void> relayed = client->relay(kLeases[sent++ % 2]); !relayed) {
      state.SkipWithError(relayed.error().message().c_str());
      break;
    }
    // The loop's turns, until a rename into the copy's folder puts the copy in its place.
    pollfd renamed{watch.get(), POLLIN, 0};
    while (::poll(&renamed, 1, 0) == 0) {
      fds.clear();
      connections.addTo(fds);
      ::poll(fds.data(), fds.size(), 1000);
      connections.serve(fds);
    }
    if (::read(watch.get(), events, sizeof events) <= 0) state.SkipWithError("inotify failed");
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  if (!milliseconds.empty()) {
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
  }
}
BENCHMARK(BM_RelayToCopyInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);

/// A pass in fallback: read the app's lease file, write the copy.
void BM_FallbackPass(benchmark::State& state) {
  const Folder home;
  const RuntimeFolder runtime(home);
  const std::string leaseFile = home / ".local/share/tarnwick/lease.json";
  std::filesystem::create_directories(home / ".local/share/tarnwick");
  std::ofstream(leaseFile) << kLeases[0];
  RelayReceiver receiver = runtime.receiver();
  RelayAgent agent(receiver, {LeaseSource::Kind::file, leaseFile}, currentInstant, ignore);
  for (auto _ : state) benchmark::DoNotOptimize(agent.pass());
}
BENCHMARK(BM_FallbackPass)->Unit(benchmark::kMicrosecond);

/// A pass while the app's lease is fresh: only the receiver's time is read.
void BM_FollowingPass(benchmark::State& state) {
  const Folder home;
  const RuntimeFolder runtime(home);
  RelayReceiver receiver = runtime.receiver();
  receiver.relay(kLeases[0]);
  RelayAgent agent(receiver, {LeaseSource::Kind::file, home / ".local/share/tarnwick/lease.json"},
                   currentInstant, ignore);
  for (auto _ : state) benchmark::DoNotOptimize(agent.pass());
}
BENCHMARK(BM_FollowingPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnwick
