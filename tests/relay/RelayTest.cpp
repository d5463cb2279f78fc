// The relay agent as one piece: its start-up, its listeners served from its own loop, and copies
// whole under load.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/lid/LeaseRelay.hpp"
#include "relay/Relay.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/RelayTestSupport.hpp"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::readFile;
using testing::turnUntil;

// Runs a whole Relay inside temporary folders, on a fake clock, and watches it through its log,
// its copy on disk and real client connections. The relay shares the test's thread, so each send
// is followed by turnUntil, which turns the loop until the awaited result shows. Each test
// declares its sandbox before the relay, so the folders, log and clock outlive the relay built
// from them. The last test adds a reader thread that looks at the copy while the loop keeps
// replacing it.
const std::string kFirst = LeaseRelayService::name(LeaseRelayService::groups[0]);
const std::string kSecond = LeaseRelayService::name(LeaseRelayService::groups[1]);

struct RelaySandbox {
  // With no activated sockets the relay opens both service names itself in the runtime folder. The
  // container source lies below home, so a test offers a container lease by writing a file there.
  RelaySetup setup(std::vector<ActivatedSocket> activated = {}) {
    return {.copy = copy(),
            .copyFolder = CopyFolder::shared,
            .leaseFile = {LeaseSource::Kind::groupContainers, home / "Library/Group Containers"},
            .handoverSocket = {},
            .uid = uid,
            .xdgRuntimeDir = runtime.path().c_str(),
            .activated = std::move(activated),
            .sourceFolders = {},
            .signals = nullptr,
            .clock = clock.clock(),
            .log = log.sink()};
  }
  // For uid 501 this is 501.json in the relay folder.
  std::string copy() const { return relay / (std::to_string(uid) + ".json"); }
  std::string started() const {
    return "relay started for uid " + std::to_string(uid) + " -> " + copy();
  }

  // The clients connect from this same process, so the relay has to be set up for the process's
  // own uid to hear them.
  uid_t uid = ::getuid();

  testing::TempDir home;
  testing::TempDir relay;
  testing::TempDir runtime;
  testing::LogLines log;
  testing::FakeClock clock;
};

TEST(Relay, StartsListeningOnBothServiceNames) {
  RelaySandbox sandbox;
  Relay relay(sandbox.setup());
  EXPECT_THAT(sandbox.log.lines(), ElementsAre(sandbox.started(), std::string("listening on ") +
                                                                      kFirst + ", " + kSecond));
  for (const std::string& name : {kFirst, kSecond}) {
    // Clears the copy left by the previous name; otherwise the wait for the second name would be
    // met at once by the lease sent over the first.
    relay.receiver().revoke();
    Result<LeaseRelayClient> client = LeaseRelayClient::connect(sandbox.runtime / name);
    ASSERT_TRUE(client) << client.error().message();
    EXPECT_TRUE(client->relay(testing::kLeaseA)) << name;
    EXPECT_TRUE(turnUntil(relay, [&] { return readFile(sandbox.copy()) == testing::kLeaseA; }))
        << name;
  }
  relay.agent().step();
  EXPECT_EQ(sandbox.log.lines().back(), "relaying the lease the app sends");
}

// A lease the app sends is logged in the loop turn it arrives in, long before the next pass.
TEST(Relay, ALeaseFromTheAppIsLoggedAsItArrives) {
  RelaySandbox sandbox;
  Relay relay(sandbox.setup());
  // The first pass, then the next one two seconds away.
  ASSERT_TRUE(turnUntil(relay, [&] { return sandbox.log.lines().back() == "no lease to relay"; }));
  Result<LeaseRelayClient> client = LeaseRelayClient::connect(sandbox.runtime / kFirst);
  ASSERT_TRUE(client) << client.error().message();
  // Measured on the real steady clock, since the sandbox's clock moves only when told to. A lease
  // noticed only at the next pass, two seconds away, would miss the one-second limit.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(client->relay(testing::kLeaseA));
  EXPECT_TRUE(turnUntil(
      relay, [&] { return sandbox.log.lines().back() == "relaying the lease the app sends"; }));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
}

TEST(Relay, TakesHandedOverSocketsAndReportsNamesItCannotServe) {
  RelaySandbox sandbox;
  testing::TempDir manager;
  UniqueFd handed = listenAt(manager / "handed").value();
  // An ordinary file already holds the first name's path, so listening there fails with "File
  // exists" while the second name is still served.
  testing::writeFile(sandbox.runtime / kFirst, "not a socket");

  Relay relay(sandbox.setup({{kSecond, handed.release()}}));
  EXPECT_THAT(
      sandbox.log.lines(),
      ElementsAre(sandbox.started(), std::string("cannot listen on ") + kFirst + ": File exists",
                  std::string("listening on ") + kSecond));
  // Connects to the path the handed socket was bound to, outside the runtime folder, so a
  // delivered lease shows that the relay serves the descriptor it was given.
  Result<LeaseRelayClient> client = LeaseRelayClient::connect(manager / "handed");
  ASSERT_TRUE(client) << client.error().message();
  ASSERT_TRUE(client->relay(testing::kLeaseB));
  EXPECT_TRUE(turnUntil(relay, [&] { return readFile(sandbox.copy()) == testing::kLeaseB; }));
}

TEST(Relay, EveryCopyAReaderSeesIsWholeWithMode0600) {
  RelaySandbox sandbox;
  const std::string containerLease = R"({"expiresAt":"2030-01-01T00:00:00Z",)"
                                     R"("heartbeatAt":"2030-01-01T00:00:00Z",)"
                                     R"("minimumBatteryPercent":5,"requiresPowerAdapter":true})";
  std::filesystem::create_directories(sandbox.home /
                                      "Library/Group Containers/group.orvu.tarnwick");
  testing::writeFile(sandbox.home / "Library/Group Containers/group.orvu.tarnwick/lease.json",
                     containerLease);
  Relay relay(sandbox.setup());
  Result<LeaseRelayClient> client = LeaseRelayClient::connect(sandbox.runtime / kSecond);
  ASSERT_TRUE(client) << client.error().message();

  // Another process reads the copy all the time while the loop writes it from both sources: each
  // lease the app sends, and after it the container's once the clock says the app fell silent.
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::atomic<int> seen = 0;
  // The name is opened anew each round, and fstat asks about the open descriptor, so mode and
  // bytes belong to the same file even if the name is replaced in between.
  std::thread reader([&] {
    while (!done) {
      const int fd = ::open(sandbox.copy().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;  // not placed yet
      struct stat status {};
      // One read must hold the longest lease: anything over 1024 bytes would come back cut and
      // count as torn.
      std::string bytes(1024, '\0');
      const ssize_t count = ::read(fd, bytes.data(), bytes.size());
      ::fstat(fd, &status);
      ::close(fd);
      // A failed read becomes an empty string, which matches none of the leases and so counts as
      // torn.
      bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
      ++seen;
      if ((status.st_mode & 07777) != 0600 ||
          (bytes != testing::kLeaseA && bytes != testing::kLeaseB && bytes != containerLease))
        ++torn;
    }
  });
  // Failures are counted here and checked after the join. An ASSERT in between would return while
  // the reader is still joinable, and destroying such a thread ends the program.
  int failedSends = 0;
  int failedPasses = 0;
  for (int message = 0; message < 200; ++message) {
    const std::string& lease = message % 2 == 0 ? testing::kLeaseA : testing::kLeaseB;
    if (!client->relay(lease)) ++failedSends;
    if (!turnUntil(relay, [&] { return readFile(sandbox.copy()) == lease; })) ++failedSends;
    // The jump makes the app count as silent, so the pass below falls back to the container's
    // lease. Each round thus asks for two copies, 400 over the 200 rounds.
    sandbox.clock.advance(LeaseRelayService::silenceLimit);
    if (!relay.agent().pass().starts_with("relaying the lease from ")) ++failedPasses;
  }
  if (!client->revoke()) ++failedSends;
  EXPECT_TRUE(turnUntil(
      relay, [&] { return !relay.receiver().lastReceived() && !testing::exists(sandbox.copy()); }));
  // Must come before the join, since the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_EQ(failedSends, 0);
  // Without a single copy seen, a torn count of zero would prove nothing.
  EXPECT_GT(seen, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(failedPasses, 0);
  EXPECT_FALSE(testing::exists(sandbox.copy() + ".tmp"));
}

}  // namespace
}  // namespace tarnwick
