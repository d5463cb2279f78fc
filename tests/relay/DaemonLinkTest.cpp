// The relay agent's link to the daemon: the lease handed over at each change of the copy and on
// every reconnect, over a fake daemon's socket, and a daemon that never reads holds up nobody.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/lid/LeaseRelay.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"
#include "relay/DaemonLink.hpp"
#include "relay/Relay.hpp"
#include "relay/RelayProtocol.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/RelayTestSupport.hpp"

namespace tarnwick {
namespace {

using ::testing::Contains;
using testing::turnUntil;

/// Whether `fd` is readable now.
bool readable(const UniqueFd& fd) {
  pollfd polled{fd.get(), POLLIN, 0};
  return ::poll(&polled, 1, 0) == 1;
}

/// A daemon's handover socket that keeps what its latest connection sent, read without waiting.
class FakeDaemon {
 public:
  explicit FakeDaemon(std::string path) : path_(std::move(path)) { listen(); }
  void listen() { listener_ = listenAt(path_).value(); }
  /// Ends its connection and its listener, and removes its socket, as a stopping daemon does.
  void stop() {
    connection_.reset();
    listener_.reset();
    frames_.clear();
    std::filesystem::remove(path_);
  }
  /// The frames its latest connection sent so far; a connection waiting to be accepted replaces
  /// the one before.
  std::vector<Frame> frames() {
    if (listener_ && readable(listener_)) {
      connection_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      reader_ = FrameReader();
      frames_.clear();
      ++accepted_;
    }
    while (connection_ && readable(connection_)) {
      char bytes[4096];
      const ssize_t count = ::read(connection_.get(), bytes, sizeof bytes);
      if (count <= 0) break;
      reader_.append(std::string_view(bytes, static_cast<std::size_t>(count)));
    }
    while (auto frame = reader_.next()) frames_.push_back(std::move(*frame));
    return frames_;
  }
  int accepted() const { return accepted_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd listener_;
  UniqueFd connection_;
  FrameReader reader_;
  std::vector<Frame> frames_;
  int accepted_ = 0;
};

Frame relayed(const std::string& lease) {
  return {std::string(kRelaySelector), lease};
}
const Frame kRevoked{std::string(kRevokeSelector), ""};

struct LinkSandbox {
  RelaySetup setup() {
    return {.copy = runtime / "tarnwick/lease.json",
            .copyFolder = CopyFolder::privateToUser,
            .leaseFile = {LeaseSource::Kind::file, home / "lease.json"},
            .handoverSocket = daemon.path(),
            .uid = ::getuid(),
            .xdgRuntimeDir = runtime.path().c_str(),
            .activated = {},
            .sourceFolders = {},
            .signals = nullptr,
            .clock = clock.clock(),
            .log = log.sink()};
  }
  std::string handing() const { return "handing the lease to the daemon at " + daemon.path(); }

  testing::TempDir home;
  testing::TempDir runtime;
  testing::TempDir sockets;
  FakeDaemon daemon{sockets / "lid.socket"};
  testing::LogLines log;
  testing::FakeClock clock;
};

TEST(DaemonLink, HandsEachChangeOfTheCopyOverAndTheStateAgainAfterARestart) {
  LinkSandbox s;
  Relay relay(s.setup());
  // The first pass finds no lease: the daemon hears so on connecting.
  ASSERT_TRUE(turnUntil(relay, [&] { return s.daemon.frames() == std::vector{kRevoked}; }));
  EXPECT_THAT(s.log.lines(), Contains(s.handing()));

  testing::writeFile(s.home / "lease.json", testing::kLeaseA);
  relay.agent().step();
  EXPECT_EQ(s.daemon.frames(), (std::vector{kRevoked, relayed(testing::kLeaseA)}));
  relay.agent().step();  // the same bytes again: nothing new to hand over
  EXPECT_EQ(s.daemon.frames().size(), 2U);

  // A lease the app sends goes over in the turn that reads it, before any pass.
  Result<LeaseRelayClient> app =
      LeaseRelayClient::connect(s.runtime / LeaseRelayService::name(LeaseRelayService::groups[0]));
  ASSERT_TRUE(app) << app.error().message();
  ASSERT_TRUE(app->relay(testing::kLeaseB));
  ASSERT_TRUE(turnUntil(relay, [&] { return s.daemon.frames().size() == 3; }));
  EXPECT_EQ(s.daemon.frames().back(), relayed(testing::kLeaseB));
  EXPECT_EQ(testing::readFile(s.runtime / "tarnwick/lease.json"), testing::kLeaseB);

  // The daemon restarts at the same path: the agent finds it again and hands the lease again.
  s.daemon.stop();
  ASSERT_TRUE(turnUntil(relay, [&] { return !s.log.lines().back().starts_with("handing"); }));
  EXPECT_EQ(s.log.lines().back(),
            "cannot reach the daemon at " + s.daemon.path() + ": No such file or directory");
  s.daemon.listen();
  ASSERT_TRUE(turnUntil(relay, [&] { return !s.daemon.frames().empty(); }));
  EXPECT_EQ(s.daemon.frames(), std::vector{relayed(testing::kLeaseB)});
  EXPECT_EQ(s.daemon.accepted(), 2);
  EXPECT_EQ(s.log.lines().back(), s.handing());

  ASSERT_TRUE(app->revoke());
  ASSERT_TRUE(turnUntil(relay, [&] { return s.daemon.frames().size() == 2; }));
  EXPECT_EQ(s.daemon.frames().back(), kRevoked);
  EXPECT_FALSE(testing::exists(s.runtime / "tarnwick/lease.json"));
}

TEST(DaemonLink, ADaemonThatNeverReadsHoldsUpNothing) {
  testing::TempDir sockets;
  const std::string path = sockets / "lid.socket";
  const UniqueFd listener = listenAt(path).value();
  testing::LogLines log;
  DaemonLink link(path, log.sink());
  link.handOver(std::nullopt);
  link.retry();
  ASSERT_TRUE(link.connected());
  const UniqueFd stuck(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));

  // Each lease differs from the one before, so each is sent, until the socket takes no more and
  // the link lets the connection go rather than wait.
  std::string lease(4000, 'x');
  int handed = 0;
  for (; link.connected() && handed < 10000; ++handed) {
    lease[static_cast<std::size_t>(handed) % lease.size()]++;
    link.handOver(lease);
  }
  EXPECT_FALSE(link.connected());
  EXPECT_EQ(log.lines().back(),
            "cannot reach the daemon at " + path + ": Resource temporarily unavailable");

  // The next retry connects again and hands over the latest lease first.
  link.retry();
  ASSERT_TRUE(link.connected());
  const UniqueFd second(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  FrameReader reader;
  char bytes[8192];
  while (!reader.next()) {
    ASSERT_TRUE(readable(second));
    const ssize_t count = ::read(second.get(), bytes, sizeof bytes);
    ASSERT_GT(count, 0);
    reader.append(std::string_view(bytes, static_cast<std::size_t>(count)));
    FrameReader copy = reader;
    if (const auto frame = copy.next()) {
      EXPECT_EQ(*frame, relayed(lease));
      break;
    }
  }
  EXPECT_EQ(log.lines().back(), "handing the lease to the daemon at " + path);
}

}  // namespace
}  // namespace tarnwick
