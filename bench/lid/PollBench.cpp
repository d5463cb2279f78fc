// The daemon's work in the Linux profile's layout. One poll (the fixed lease file read through its
// folder opened once, the leases people handed over, the power snapshot, the decision) with 0, 10,
// 100 and 2,000 people's leases held, beside a baseline making only the fixed file's
// openat/fstat/read/close. Goal: the poll within 20 µs with the lock held.
// And one lease update over the daemon's socket, from a person's send to the daemon's loop having
// served it (the wait on the descriptors included), with 1, 100 and 2,000 people connected. Goal:
// the update's cost independent of the number of people, within 10 %.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/CurrentDecision.hpp"
#include "lid/LeaseHandover.hpp"
#include "lid/LeaseIntake.hpp"
#include "places/LidProfile.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/UnixAddress.hpp"
#include "relay/RelayProtocol.hpp"

namespace tarnwick {
namespace {

// A folder of the benchmark's own, removed at the end.
class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/tarnwick-poll-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
  }
  ~Sandbox() { std::filesystem::remove_all(root_); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// A lease that holds for an hour from now, with a fresh heartbeat.
std::string holdingLease() {
  const Instant now = currentInstant();
  return LidLease{now + 3600.0, now, 0, false}.encode();
}

const FixedPowerSourceReader& onAdapter() {
  static const FixedPowerSourceReader power(
      {{.onAdapter = true, .charge = BatteryCharge{.current = 80, .maximum = 100}}});
  return power;
}

void BM_PollWork(benchmark::State& state) {
  const Sandbox sandbox;
  LeasePaths paths = kLinuxProfile.leases;
  paths.leaseFile = sandbox.root() + "/lease.json";
  paths.trustedOwners = {0, 60000};
  std::ofstream(paths.leaseFile) << holdingLease();
  ::chmod(paths.leaseFile.c_str(), 0600);
  std::vector<HandedLease> handed;
  const LidLease lease = LidLease::decode(holdingLease());
  for (int person = 0; person < state.range(0); ++person)
    handed.push_back({static_cast<uid_t>(1000 + person), lease, true});
  const FixedPowerSourceReader& power = onAdapter();
  const DaemonSetup setup{
      .leases = paths,
      .texts = {},
      .usersDirectory = {},
      .pollInterval = 5,
      .clock = currentInstant,
      .sleep = {},
      .watchFolders = {},
      .switchOverride = {},
      .finalSwitchOff = {},
      .powerSources = [&power] { return power.powerSources(); },
      .log = {},
      .watchTermination = {},
      .stopRequested = [] { return false; },
      .leaseFolder = std::make_shared<const UniqueFd>(openLeaseFolder(paths.leaseFile)),
      .openIntake = {},
      .handedLeases = [&handed] { return handed; },
      .tellStatus = {},
  };
  if (!currentDecision(setup)->keepsAwake()) state.SkipWithError("the lease was not believed");
  for (auto _ : state) benchmark::DoNotOptimize(currentDecision(setup));
}
BENCHMARK(BM_PollWork)->Arg(0)->Arg(10)->Arg(100)->Arg(2000);

void BM_FixedFileSystemCallsOnly(benchmark::State& state) {
  const Sandbox sandbox;
  const std::string file = sandbox.root() + "/lease.json";
  std::ofstream(file) << holdingLease();
  const UniqueFd folder = openLeaseFolder(file);
  char buffer[LidLease::maximumFileSize + 1];
  for (auto _ : state) {
    const int fd = ::openat(folder.get(), "lease.json", O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat status;
    ::fstat(fd, &status);
    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    ::close(fd);
  }
}
BENCHMARK(BM_FixedFileSystemCallsOnly);

// A connected agent: its socket, connected to `path`.
UniqueFd connectTo(const std::string& path) {
  const Result<sockaddr_un> address = unixAddress(path);
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (address)
    (void)::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  return socket;
}

// Waits on the handover's descriptors once and serves them; true when a lease changed.
bool serveOnce(LeaseHandover& handover, std::vector<pollfd>& fds, int timeout) {
  fds.clear();
  handover.addTo(fds);
  (void)::poll(fds.data(), fds.size(), timeout);
  return handover.serve(fds);
}

// One connected person's lease update, served, with range(0) people connected in all. This process
// is every person: as root it connects as each of them in turn (the kernel names a peer by the
// effective user id it connected with); otherwise every connection is its one user's, each
// replacing the one before. The counter "taken" is how many people's leases the handover holds.
void BM_LeaseUpdate(benchmark::State& state) {
  // Two descriptors a person: raise the soft limit to the hard one.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  const Sandbox sandbox;
  const std::string path = sandbox.root() + "/lid.socket";
  Result<Listener> listener = openHandoverListener(path, {});
  if (!listener) {
    state.SkipWithError("no listener");
    return;
  }
  ConnectionLimits limits = kHandoverLimits;
  limits.maximumPerPeer = 0;
  LeaseHandover handover(std::move(listener).value(), {0, 0xffffffffu}, limits);
  const std::string frame = *encodeFrame(kRelaySelector, holdingLease());
  std::vector<pollfd> fds;
  std::vector<UniqueFd> people;
  const bool root = ::geteuid() == 0;
  // The other people must reach the socket in the sandbox.
  if (root) ::chmod(sandbox.root().c_str(), 0711);
  for (int person = 0; person < state.range(0); ++person) {
    if (root && ::seteuid(static_cast<uid_t>(1000 + person)) != 0) {
      state.SkipWithError("cannot connect as another person");
      return;
    }
    people.push_back(connectTo(path));
    if (root && ::seteuid(0) != 0) std::abort();
    (void)::send(people.back().get(), frame.data(), frame.size(), MSG_NOSIGNAL);
    while (!serveOnce(handover, fds, 100)) {
    }
  }
  int taken = 0;
  for (const HandedLease& handed : handover.leases()) taken += handed.lease && handed.connected;
  state.counters["taken"] = taken;
  const std::string other = *encodeFrame(kRelaySelector, holdingLease() + " ");
  bool flip = false;
  for (auto _ : state) {
    const std::string& bytes = (flip = !flip) ? other : frame;
    (void)::send(people.front().get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    while (!serveOnce(handover, fds, 100)) {
    }
  }
}
BENCHMARK(BM_LeaseUpdate)->Arg(1)->Arg(100)->Arg(2000)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace tarnwick
