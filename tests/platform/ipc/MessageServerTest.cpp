#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/RelayTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::closedByServer;
using testing::connectTo;
using ::testing::ElementsAre;
using testing::eventually;
using testing::sendBytes;
using testing::TempDir;
using ::testing::UnorderedElementsAre;

/// A delegate that keeps or refuses every connection and records what arrives.
class Recorder final : public LeaseRelaying, public ListenerDelegate {
 public:
  explicit Recorder(bool accept = true) : accept_(accept) {}
  bool shouldAcceptNewConnection(IncomingConnection& connection) override {
    const std::lock_guard guard(mutex_);
    peers_.push_back(connection.effectiveUserIdentifier());
    if (accept_) connection.setExportedObject(*this);
    return accept_;
  }
  void relay(std::string_view lease) override { record("relay " + std::string(lease)); }
  void revoke() override { record("revoke"); }

  std::vector<std::string> calls() const {
    const std::lock_guard guard(mutex_);
    return calls_;
  }
  std::vector<uid_t> peers() const {
    const std::lock_guard guard(mutex_);
    return peers_;
  }

 private:
  void record(std::string call) {
    const std::lock_guard guard(mutex_);
    calls_.push_back(std::move(call));
  }
  bool accept_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<uid_t> peers_;
};

/// A server on the service names given, in a temporary directory.
struct Served {
  explicit Served(ListenerDelegate& delegate, std::vector<std::string> names = {"a.relay"}) {
    std::vector<Listener> listeners;
    for (const std::string& name : names) {
      std::error_code error;
      listeners.push_back({name, listenAt(directory / name, error)});
    }
    server = std::make_unique<MessageServer>(std::move(listeners), delegate);
  }
  std::string path(const std::string& name = "a.relay") const { return directory / name; }

  TempDir directory;
  std::unique_ptr<MessageServer> server;
};

std::string header(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
          static_cast<char>(length >> 8), static_cast<char>(length)};
}

TEST(MessageServer, DeliversManyMessagesOverManyConnections) {
  Recorder recorder;
  Served served(recorder, {"a.relay", "b.relay"});

  LeaseRelayClient first(served.path("a.relay"));
  LeaseRelayClient second(served.path("b.relay"));
  first.relay("one");
  second.relay("other");
  first.revoke();
  first.relay("two");
  EXPECT_FALSE(first.error());
  EXPECT_FALSE(second.error());

  ASSERT_TRUE(eventually([&] { return recorder.calls().size() == 4; }));
  EXPECT_THAT(recorder.calls(),
              UnorderedElementsAre("relay one", "revoke", "relay two", "relay other"));
  std::vector<std::string> fromFirst;
  for (const std::string& call : recorder.calls())
    if (call != "relay other") fromFirst.push_back(call);
  EXPECT_THAT(fromFirst, ElementsAre("relay one", "revoke", "relay two"));
  EXPECT_THAT(recorder.peers(), ElementsAre(::getuid(), ::getuid()));
}

TEST(MessageServer, StuckAndBrokenClientsHoldUpNobodyElse) {
  Recorder recorder;
  Served served(recorder);
  const std::string good = *encodeFrame("relay:", "good");

  // Clients that stall mid-frame stay open and wait for the rest.
  std::vector<UniqueFd> stuck;
  for (const std::string& bytes : {header(100).substr(0, 2), header(100) + "\x06relay:12"}) {
    stuck.push_back(connectTo(served.path()));
    ASSERT_TRUE(sendBytes(stuck.back(), bytes));
  }

  // Clients that break the format lose their own connection, after what came before the break.
  struct Broken {
    const char* name;
    std::string bytes;
  };
  for (const Broken& c : {
           Broken{"oversized", header(kMaximumFrameLength + 1) + std::string(64, 'x')},
           Broken{"empty frame", header(0)},
           Broken{"no selector", header(3) + '\0' + "xy"},
           Broken{"selector beyond the frame", header(4) + "\x09" + "abc"},
           Broken{"unknown selector", *encodeFrame("lease:", "x")},
           Broken{"revoke with a payload", *encodeFrame("revoke", "x")},
       }) {
    const UniqueFd client = connectTo(served.path());
    ASSERT_TRUE(sendBytes(client, good + c.bytes + good));
    EXPECT_TRUE(closedByServer(client)) << c.name;
  }
  ASSERT_TRUE(eventually([&] { return recorder.calls().size() == 6; }));

  LeaseRelayClient healthy(served.path());
  healthy.relay("after");
  ASSERT_TRUE(eventually([&] { return recorder.calls().size() == 7; }));
  EXPECT_EQ(recorder.calls().back(), "relay after");

  // A stalled client that finishes its frame is served like any other.
  ASSERT_TRUE(sendBytes(stuck[1], "3456789" + std::string(100 - 1 - 6 - 9, 'z')));
  ASSERT_TRUE(eventually([&] { return recorder.calls().size() == 8; }));
  EXPECT_EQ(recorder.calls().back(), "relay 123456789" + std::string(84, 'z'));
}

TEST(MessageServer, RefusedConnectionsAreClosedUnread) {
  Recorder recorder(/*accept=*/false);
  Served served(recorder);
  const UniqueFd client = connectTo(served.path());
  sendBytes(client, *encodeFrame("relay:", "x"));  // may fail: the refusal can come first
  EXPECT_TRUE(closedByServer(client));
  EXPECT_THAT(recorder.peers(), ElementsAre(::getuid()));
  EXPECT_TRUE(recorder.calls().empty());
}

TEST(LeaseRelayClient, ReportsItsFirstFailure) {
  TempDir temp;
  LeaseRelayClient nobody(temp / "absent.relay");
  EXPECT_EQ(nobody.error(), std::errc::no_such_file_or_directory);
  nobody.revoke();
  EXPECT_EQ(nobody.error(), std::errc::no_such_file_or_directory);

  Recorder recorder;
  Served served(recorder);
  LeaseRelayClient client(served.path());
  client.relay(std::string(kMaximumFrameLength, 'x'));
  EXPECT_EQ(client.error(), IpcError::messageTooLarge);
}

}  // namespace
}  // namespace tarnwick
