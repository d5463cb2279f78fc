#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ipc/Frame.hpp"
#include "relay/RelayReceiver.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/RelayTestSupport.hpp"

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
  RelayReceiver receiver{copy, log.sink(), clock.clock()};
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
  RelayReceiver nowhere(relay / "missing/501.json", log.sink(), clock.clock());
  nowhere.relay(testing::kLeaseA);
  EXPECT_EQ(nowhere.lastReceived(), clock.now());
  nowhere.revoke();
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ReceiverTest, AcceptsOnlyPeersOfItsOwnUser) {
  IncomingConnection same(::getuid(), 1);
  EXPECT_TRUE(receiver.shouldAcceptNewConnection(same));
  EXPECT_EQ(same.exportedObject(), &receiver);
  IncomingConnection other(testing::kOtherUid, 1);
  EXPECT_FALSE(receiver.shouldAcceptNewConnection(other));
  EXPECT_EQ(other.exportedObject(), nullptr);

  // Over a real socket, the uid is the kernel's: a child that dropped to another user is refused.
  testing::TempDir sockets;
  ::chmod(sockets.path().c_str(), 0755);
  const std::string path = sockets / "group.orvu.tarnwick.relay";
  std::error_code error;
  std::vector<Listener> listeners;
  listeners.push_back({"group.orvu.tarnwick.relay", listenAt(path, error)});
  ::chmod(path.c_str(), 0777);
  MessageServer server(std::move(listeners), receiver);

  const int refused = testing::runAsUser(testing::kOtherUid, [&] {
    const UniqueFd client = testing::connectTo(path);
    if (!client) return 2;
    // The send may already fail when the refusal came first.
    testing::sendBytes(client, *encodeFrame("relay:", testing::kLeaseA));
    return testing::closedByServer(client) ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(exists(copy));

  LeaseRelayClient same_user(path);
  same_user.relay(testing::kLeaseB);
  EXPECT_TRUE(testing::eventually([&] { return readFile(copy) == testing::kLeaseB; }));
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace tarnwick
