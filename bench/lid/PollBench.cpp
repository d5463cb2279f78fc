// The daemon's work in the Linux profile's layout. One poll (the fixed lease file read through its
// folder opened once, the leases people handed over, the power snapshot, the decision) with 0, 10,
// 100 and 2,000 people's leases held, beside a baseline making only the fixed file's
// openat/fstat/read/close. Goal: the poll within 20 µs with the lock held.
// And one lease update over the daemon's socket, from a person's send to the daemon's loop having
// served it (the wait on the descriptors included), with 1, 100 and 2,000 people connected, each
// of a user id of their own. Goal: the update's cost independent of the number of people, within
// 10 %.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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
      .thermalZones = {},
      .lidClosed = [] { return false; },
      .heatGuard = kHeatGuardTimes,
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

// One byte and room for one descriptor, as a message to send or receive one descriptor with.
struct DescriptorMessage {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// An agent of user `uid` connected to `path`: a child process of that user connects, and hands the
// connection back, which keeps the child's credentials as the daemon's side records them.
UniqueFd connectAs(uid_t uid, const std::string& path) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return UniqueFd();
  const UniqueFd parent(pair[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    const Result<sockaddr_un> address = unixAddress(path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (!address || ::setgid(uid) != 0 || ::setuid(uid) != 0 ||
        ::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
      ::_exit(1);
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &socket, sizeof socket);
    ::_exit(::sendmsg(pair[1], &sent.message, 0) == 1 ? 0 : 1);
  }
  ::close(pair[1]);
  DescriptorMessage received;
  int fd = -1;
  if (::recvmsg(parent.get(), &received.message, MSG_CMSG_CLOEXEC) == 1)
    if (const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
        header && header->cmsg_type == SCM_RIGHTS)
      std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  return UniqueFd(fd);
}

// Waits on the handover's descriptors once and serves them; true when a lease changed.
bool serveOnce(LeaseHandover& handover, std::vector<pollfd>& fds, int timeout) {
  fds.clear();
  handover.addTo(fds);
  (void)::poll(fds.data(), fds.size(), timeout);
  return handover.serve(fds);
}

// One connected person's lease update, served, with range(0) people connected in all, each of a
// user id of their own (so the benchmark needs root to make them).
void BM_LeaseUpdate(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root: connecting as many users");
    return;
  }
  // Two descriptors a person: raise the soft limit to the hard one.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  const Sandbox sandbox;
  ::chmod(sandbox.root().c_str(), 0711);
  const std::string path = sandbox.root() + "/lid.socket";
  Result<Listener> listener = openHandoverListener(path, {});
  if (!listener) {
    state.SkipWithError("no listener");
    return;
  }
  // Updates come back to back here: the bound on what one connection is read a second is lifted.
  ConnectionLimits limits = kHandoverLimits;
  limits.maximumBytesPerSecond = 0;
  LeaseHandover handover(std::move(listener).value(), {1000, 60000}, limits);
  const std::string frame = *encodeFrame(kRelaySelector, holdingLease());
  std::vector<pollfd> fds;
  std::vector<UniqueFd> people;
  for (int person = 0; person < state.range(0); ++person) {
    people.push_back(connectAs(static_cast<uid_t>(1000 + person), path));
    (void)::send(people.back().get(), frame.data(), frame.size(), MSG_NOSIGNAL);
    while (!serveOnce(handover, fds, 100)) {
    }
  }
  // How many of the people the daemon holds a lease of: the report wants all of them.
  state.counters["taken"] = static_cast<double>(handover.leases().size());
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
