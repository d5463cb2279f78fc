// The daemon's socket for the people's leases, served in the test's thread over real sockets: who
// may hand a lease over, how long it holds, and what a hostile peer can and cannot do.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/lid/LidLease.hpp"
#include "lid/LeaseHandover.hpp"
#include "platform/ipc/Frame.hpp"
#include "relay/RelayProtocol.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

std::string leaseBytes(Seconds endsIn = 3600) {
  return LidLease{currentInstant() + endsIn, currentInstant(), 0, false}.encode();
}

std::string frame(std::string_view selector, std::string_view payload = {}) {
  return *encodeFrame(selector, payload);
}

struct Handover : ::testing::Test {
  TempDir sandbox;
  const std::string path = sandbox / "lid.socket";
  std::unique_ptr<LeaseHandover> handover;
  std::vector<pollfd> fds;

  void SetUp() override {
    // Other users reach the socket through the folder, as through the daemon's own.
    ASSERT_EQ(::chmod(sandbox.path().c_str(), 0711), 0);
    Result<Listener> listener = openHandoverListener(path, {});
    ASSERT_TRUE(listener) << listener.error().message();
    EXPECT_EQ(testing::fileMode(path) & 0777, 0666);
    handover =
        std::make_unique<LeaseHandover>(std::move(listener).value(), OwnerRange{1000, 60000});
  }

  // One wait of at most `milliseconds` and what it reported served; true when a lease changed.
  bool serveOnce(int milliseconds = 20) {
    fds.clear();
    handover->addTo(fds);
    const int bound = handover->timeout();
    ::poll(fds.data(), fds.size(), bound >= 0 && bound < milliseconds ? bound : milliseconds);
    return handover->serve(fds);
  }
  // Serves for `seconds`.
  void serveFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) serveOnce();
  }
  // Serves until `condition` holds, for at most five seconds.
  bool serveUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      serveOnce();
    }
    return true;
  }
  // The people holding a lease that decodes.
  std::vector<uid_t> holders() {
    std::vector<uid_t> uids;
    for (const HandedLease& person : handover->leases())
      if (person.lease) uids.push_back(person.uid);
    return uids;
  }
  bool closedServing(const UniqueFd& client) {
    bool closed = false;
    std::thread reader([&] { closed = testing::closedByServer(client); });
    serveFor(0.3);
    reader.join();
    return closed;
  }
};

TEST_F(Handover, ALeaseOutlivesItsConnectionUntilRevoked) {
  {
    const UniqueFd agent = testing::connectTo(path);
    ASSERT_TRUE(testing::sendBytes(agent, frame(kRelaySelector, leaseBytes())));
    ASSERT_TRUE(serveUntil([&] { return !holders().empty(); }));
    const std::vector<HandedLease> held = handover->leases();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].uid, ::geteuid());
    EXPECT_TRUE(held[0].connected);
  }
  // The agent is gone (the relay restarting, say): its lease still holds, by its own rules.
  ASSERT_TRUE(serveUntil([&] { return !handover->leases().at(0).connected; }));
  EXPECT_EQ(holders(), std::vector<uid_t>{::geteuid()});

  const UniqueFd again = testing::connectTo(path);
  ASSERT_TRUE(testing::sendBytes(again, frame(kRevokeSelector)));
  ASSERT_TRUE(serveUntil([&] { return holders().empty(); }));
  // Nothing handed over and no connection: the person is forgotten.
  ::shutdown(again.get(), SHUT_RDWR);
  EXPECT_TRUE(serveUntil([&] { return handover->leases().empty(); }));
}

TEST_F(Handover, BytesThatAreNoLeaseEndThePersonsLeaseAndTheSameBytesChangeNothing) {
  const UniqueFd agent = testing::connectTo(path);
  const std::string lease = leaseBytes();
  ASSERT_TRUE(testing::sendBytes(agent, frame(kRelaySelector, lease)));
  ASSERT_TRUE(serveUntil([&] { return !holders().empty(); }));
  ASSERT_TRUE(testing::sendBytes(agent, frame(kRelaySelector, lease)));
  bool changed = false;
  for (int i = 0; i < 10; ++i) changed = serveOnce() || changed;
  EXPECT_FALSE(changed);
  ASSERT_TRUE(testing::sendBytes(agent, frame(kRelaySelector, "{not a lease")));
  ASSERT_TRUE(serveUntil([&] { return holders().empty(); }));
  ASSERT_EQ(handover->leases().size(), 1u);
  EXPECT_TRUE(handover->leases()[0].connected);
}

TEST_F(Handover, APersonsNewConnectionReplacesTheOld) {
  const UniqueFd first = testing::connectTo(path);
  ASSERT_TRUE(testing::sendBytes(first, frame(kRelaySelector, leaseBytes())));
  ASSERT_TRUE(serveUntil([&] { return !holders().empty(); }));
  const UniqueFd second = testing::connectTo(path);
  ASSERT_TRUE(testing::sendBytes(second, frame(kRelaySelector, leaseBytes(60))));
  EXPECT_TRUE(closedServing(first));
  ASSERT_EQ(handover->leases().size(), 1u);
  EXPECT_TRUE(handover->leases()[0].connected);
  EXPECT_LT(handover->leases()[0].lease->expiresAt, currentInstant() + 120.0);
}

TEST_F(Handover, StatusIsAnsweredWithTheLineGiven) {
  handover->answerStatusWith("letting this computer sleep: noLease");
  const std::optional<std::string> answer = [&] {
    std::optional<std::string> line;
    std::thread asker([&] { line = askDaemonStatus(path, 5); });
    serveFor(0.3);
    asker.join();
    return line;
  }();
  EXPECT_EQ(answer, "letting this computer sleep: noLease");
  EXPECT_EQ(askDaemonStatus(sandbox / "nobody.socket", 1), std::nullopt);
}

// What a hostile peer sends: its connection is closed and no lease of it is taken, while another
// person's lease is.
TEST_F(Handover, HostileSendersAreClosedAlone) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a frame beyond a lease's bound", frame(kRelaySelector, std::string(5000, ' '))},
      {"a length of zero", std::string(4, '\0')},
      {"an unknown selector", frame("relay", leaseBytes())},
      {"revoke with a payload", frame(kRevokeSelector, "x")},
      {"status with a payload", frame(kStatusSelector, "x")},
  };
  for (const Case& c : cases) {
    const UniqueFd hostile = testing::connectTo(path);
    ASSERT_TRUE(testing::sendBytes(hostile, c.bytes)) << c.what;
    EXPECT_TRUE(closedServing(hostile)) << c.what;
    EXPECT_TRUE(holders().empty()) << c.what;
  }
}

TEST_F(Handover, ATrickledOrSilentSenderIsDroppedAfterItsDeadline) {
  const UniqueFd trickling = testing::connectTo(path);
  const UniqueFd silent = testing::connectTo(path);
  const std::string lease = frame(kRelaySelector, leaseBytes());
  const auto started = std::chrono::steady_clock::now();
  bool closed = false;
  std::thread reader([&] { closed = testing::closedByServer(trickling); });
  // A byte every half second: the frame is never whole within the deadline.
  for (std::size_t i = 0; i < 8 && i < lease.size(); ++i) {
    (void)::send(trickling.get(), lease.data() + i, 1, MSG_NOSIGNAL);
    serveFor(0.5);
  }
  reader.join();
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(closedServing(silent));
  EXPECT_TRUE(holders().empty());
}

// One user opening connection after connection holds a handful of places, no more: another
// person still hands over a lease.
TEST_F(Handover, AFloodOfConnectionsFromOneUserShutsNobodyOut) {
  if (!testing::runningAsRoot()) GTEST_SKIP() << "needs root: connecting as another user";
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  // This process (root) floods; its connections stay open while the person hands over theirs.
  std::vector<UniqueFd> flood;
  for (int i = 0; i < 2000 && flood.size() < files.rlim_cur - 64; ++i) {
    flood.push_back(testing::connectTo(path));
    if (i % 100 == 0) serveOnce(0);
  }
  serveFor(0.2);
  const uid_t person = 1002;
  ASSERT_EQ(testing::runAsUser(
                person,
                [&] {
                  const UniqueFd agent = testing::connectTo(path);
                  return testing::sendBytes(agent, frame(kRelaySelector, leaseBytes())) ? 0 : 1;
                }),
            0);
  EXPECT_TRUE(serveUntil([&] { return holders() == std::vector<uid_t>{person}; }));
}

TEST_F(Handover, OnlyRootAndTheTrustedOwnersMayHandALeaseOver) {
  if (!testing::runningAsRoot()) GTEST_SKIP() << "needs root: connecting as other users";
  struct Case {
    uid_t uid;
    bool taken;
  };
  for (const Case c : {Case{999, false}, Case{1000, true}, Case{60000, true}, Case{60001, false},
                       Case{65534, false}}) {
    const int sent = testing::runAsUser(c.uid, [&] {
      const UniqueFd agent = testing::connectTo(path);
      return testing::sendBytes(agent, frame(kRelaySelector, leaseBytes())) ? 0 : 1;
    });
    ASSERT_EQ(sent, 0) << c.uid;
    serveFor(0.2);
    const std::vector<uid_t> held = holders();
    EXPECT_EQ(std::find(held.begin(), held.end(), c.uid) != held.end(), c.taken) << c.uid;
  }
}

}  // namespace
}  // namespace tarnwick
