// The relay agent's receiving end: which leases it takes, and which peers it hears.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/lid/LeaseRelay.hpp"
#include "platform/ipc/Frame.hpp"
#include "relay/RelayProtocol.hpp"
#include "relay/RelayReceiver.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/RelayTestSupport.hpp"
#include "support/ServedOnThread.hpp"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::exists;
using testing::fileMode;
using ::testing::IsEmpty;
using testing::readFile;

constexpr const char* kNotALease = "ignored a message that is not a lease";

struct ReceiverTest : ::testing::Test {
  testing::TempDir relay;
  testing::LogLines log;
  testing::FakeClock clock;
  std::string copy = relay / "501.json";
  RelayReceiver receiver{copy, ::getuid(), log.sink(), clock.clock()};

  /// A server of `of`'s on one socket in a folder and at a path that every user may reach.
  struct Served {
    explicit Served(RelayReceiver& of) {
      ::chmod(sockets.path().c_str(), 0755);
      std::vector<Listener> listeners;
      listeners.push_back(
          {LeaseRelayService::name(LeaseRelayService::groups[1]), listenAt(path).value()});
      ::chmod(path.c_str(), 0777);
      server.emplace(of.connections(std::move(listeners)));
    }
    testing::TempDir sockets;
    std::string path = sockets / LeaseRelayService::name(LeaseRelayService::groups[1]);
    std::optional<testing::ServedOnThread> server;
  };

  /// Whether a client of this process's user, sending `bytes`, is closed by the server.
  static bool closesClientSending(const std::string& path, const std::string& bytes) {
    const UniqueFd client = testing::connectTo(path);
    (void)testing::sendBytes(client, bytes);  // may fail when the refusal came first
    return testing::closedByServer(client);
  }
};

TEST_F(ReceiverTest, SomethingThatIsNotALeaseChangesNothing) {
  for (const std::string& bytes : std::vector<std::string>{
           "", "not json", "{}", "[]", R"({"expiresAt":"2026-12-16T20:00:00Z"})", "{\xff}"}) {
    receiver.relay(bytes);
    EXPECT_FALSE(exists(copy)) << bytes;
    EXPECT_FALSE(receiver.lastReceived()) << bytes;
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>(6, kNotALease));

  receiver.relay(testing::kLeaseA);
  const Instant received = clock.now();
  clock.advance(3);
  receiver.relay("{}");
  EXPECT_EQ(receiver.lastReceived(), received);
  EXPECT_EQ(readFile(copy), testing::kLeaseA);
}

TEST_F(ReceiverTest, RelayRevokeSequences) {
  receiver.relay(testing::kLeaseA);
  EXPECT_EQ(readFile(copy), testing::kLeaseA);
  EXPECT_EQ(fileMode(copy), 0600);
  EXPECT_FALSE(exists(copy + ".tmp"));
  EXPECT_EQ(receiver.lastReceived(), clock.now());

  clock.advance(1.5);
  receiver.relay(testing::kLeaseB);  // any decodable lease, unchanged bytes, extra keys kept
  EXPECT_EQ(readFile(copy), testing::kLeaseB);
  EXPECT_EQ(fileMode(copy), 0600);
  EXPECT_EQ(receiver.lastReceived(), clock.now());

  receiver.revoke();
  EXPECT_FALSE(exists(copy));
  EXPECT_FALSE(receiver.lastReceived());
  receiver.revoke();
  EXPECT_FALSE(exists(copy));

  clock.advance(1);
  receiver.relay(testing::kLeaseA);
  EXPECT_EQ(readFile(copy), testing::kLeaseA);
  EXPECT_EQ(receiver.lastReceived(), clock.now());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ReceiverTest, AFailedWriteIsSilentAndStillCounts) {
  RelayReceiver nowhere(relay / "missing/501.json", ::getuid(), log.sink(), clock.clock());
  nowhere.relay(testing::kLeaseA);
  EXPECT_EQ(nowhere.lastReceived(), clock.now());
  nowhere.revoke();
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ReceiverTest, AcceptsOnlyPeersOfTheUidItWasGiven) {
  struct Case {
    uid_t accepted;
    uid_t peer;
    bool accepts;
  };
  for (const Case& c : {Case{501, 501, true}, Case{501, 502, false}, Case{501, 0, false},
                        Case{0, 0, true}, Case{0, 501, false}}) {
    const RelayReceiver judge(relay / "judge.json", c.accepted, log.sink(), clock.clock());
    EXPECT_EQ(judge.acceptsPeer(c.peer), c.accepts) << c.accepted << " hears " << c.peer;
  }

  // Over a real socket, the uid is the kernel's: a receiver given another uid than this process's
  // refuses this process's connections unread.
  RelayReceiver otherUsers(copy, ::getuid() + 1, log.sink(), clock.clock());
  Served served(otherUsers);
  EXPECT_TRUE(closesClientSending(served.path, *encodeFrame(kRelaySelector, testing::kLeaseA)));
  EXPECT_FALSE(exists(copy));
  EXPECT_FALSE(otherUsers.lastReceived());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ReceiverTest, ClosesAConnectionThatSendsNoMessageOfTheProtocol) {
  Served served(receiver);
  const std::string good = *encodeFrame(kRelaySelector, testing::kLeaseA);
  for (const std::string& bad : {*encodeFrame("lease:", "x"), *encodeFrame(kRevokeSelector, "x"),
                                 *encodeFrame("Revoke", "")}) {
    receiver.revoke();
    EXPECT_TRUE(closesClientSending(served.path, good + bad + *encodeFrame(kRevokeSelector, "")));
    // What came before the bad frame was taken; what came after it never arrives.
    EXPECT_TRUE(testing::eventually([&] { return receiver.lastReceived().has_value(); }));
    EXPECT_EQ(readFile(copy), testing::kLeaseA);
  }
}

TEST_F(ReceiverTest, RefusesAnotherUsersProcessOverARealSocket) {
  if (!testing::runningAsRoot()) GTEST_SKIP() << "needs root: a child drops to another user";
  // The uid is the kernel's: a child that dropped to another user is refused.
  Served served(receiver);
  const int refused = testing::runAsUser(testing::kOtherUid, [&] {
    return closesClientSending(served.path, *encodeFrame(kRelaySelector, testing::kLeaseA)) ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(exists(copy));

  Result<LeaseRelayClient> sameUser = LeaseRelayClient::connect(served.path);
  ASSERT_TRUE(sameUser) << sameUser.error().message();
  ASSERT_TRUE(sameUser->relay(testing::kLeaseB));
  EXPECT_TRUE(testing::eventually([&] { return readFile(copy) == testing::kLeaseB; }));
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace tarnwick
