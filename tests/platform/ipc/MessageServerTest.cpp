// A set of connections served on one poll loop: frames from many clients reach the handler, peers
// are judged by uid before anything is read, and a client that stalls, breaks the format or is
// refused harms nobody else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "platform/ipc/Request.hpp"
#include "support/ServedOnThread.hpp"
#include "support/SocketTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::closedByServer;
using testing::connectTo;
using ::testing::ElementsAre;
using testing::eventually;
using testing::sendBytes;
using testing::TempDir;
using ::testing::UnorderedElementsAre;

/// The selector that the recorder's protocol refuses; every other frame is taken.
constexpr std::string_view kRefusedSelector = "refuse";

/// Keeps the peers judged and the frames received, and accepts the peers of one uid.
class Recorder {
 public:
  explicit Recorder(uid_t accepted = ::getuid()) : accepted_(accepted) {}

  bool acceptPeer(uid_t peerUid) {
    const std::lock_guard guard(mutex_);
    peers_.push_back(peerUid);
    return peerUid == accepted_;
  }
  bool handleFrame(const Frame& frame) {
    if (frame.selector == kRefusedSelector) return false;
    const std::lock_guard guard(mutex_);
    frames_.push_back(frame.selector + " " + frame.payload);
    return true;
  }

  std::vector<std::string> frames() const {
    const std::lock_guard guard(mutex_);
    return frames_;
  }
  std::vector<uid_t> peers() const {
    const std::lock_guard guard(mutex_);
    return peers_;
  }

 private:
  uid_t accepted_;
  mutable std::mutex mutex_;
  std::vector<std::string> frames_;
  std::vector<uid_t> peers_;
};

/// A server for `recorder` on the service names given, in a temporary directory.
struct Served {
  explicit Served(Recorder& recorder, const std::vector<std::string>& names = {"a.relay"},
                  ConnectionLimits limits = {}) {
    std::vector<Listener> listeners;
    for (const std::string& name : names) listeners.push_back({name, listenAt(path(name)).value()});
    server.emplace(ConnectionSet(
        std::move(listeners), [&recorder](uid_t uid) { return recorder.acceptPeer(uid); },
        [&recorder](const Frame& frame) {
          return recorder.handleFrame(frame) ? std::optional<std::string>(std::in_place)
                                             : std::nullopt;
        },
        limits));
  }
  std::string path(const std::string& name = "a.relay") const { return directory / name; }

  TempDir directory;
  std::optional<testing::ServedOnThread> server;
};

std::string header(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
          static_cast<char>(length >> 8), static_cast<char>(length)};
}

std::string frame(std::string_view selector, std::string_view payload) {
  return encodeFrame(selector, payload).value();
}

TEST(ConnectionSet, DeliversManyMessagesOverManyConnections) {
  Recorder recorder;
  Served served(recorder, {"a.relay", "b.relay"});

  const UniqueFd first = connectTo(served.path("a.relay"));
  const UniqueFd second = connectTo(served.path("b.relay"));
  EXPECT_TRUE(sendBytes(first, frame("put", "one")));
  EXPECT_TRUE(sendBytes(second, frame("put", "other")));
  EXPECT_TRUE(sendBytes(first, frame("drop", "")));
  EXPECT_TRUE(sendBytes(first, frame("put", "two")));

  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 4; }));
  EXPECT_THAT(recorder.frames(), UnorderedElementsAre("put one", "drop ", "put two", "put other"));
  std::vector<std::string> fromFirst;
  for (const std::string& received : recorder.frames())
    if (received != "put other") fromFirst.push_back(received);
  EXPECT_THAT(fromFirst, ElementsAre("put one", "drop ", "put two"));
  EXPECT_THAT(recorder.peers(), ElementsAre(::getuid(), ::getuid()));
}

TEST(ConnectionSet, StuckAndBrokenClientsHoldUpNobodyElse) {
  Recorder recorder;
  Served served(recorder);
  const std::string good = frame("put", "good");

  // Clients that stall mid-frame stay open and wait for the rest.
  std::vector<UniqueFd> stuck;
  for (const std::string& bytes : {header(100).substr(0, 2), header(100) + "\x03put12"}) {
    stuck.push_back(connectTo(served.path()));
    ASSERT_TRUE(sendBytes(stuck.back(), bytes));
  }

  // Clients that break the format, or send a frame the protocol refuses, lose their own
  // connection, after what came before.
  struct Broken {
    const char* name;
    std::string bytes;
  };
  for (const Broken& c : {
           Broken{"oversized", header(kMaximumFrameLength + 1) + std::string(64, 'x')},
           Broken{"empty frame", header(0)},
           Broken{"no selector", header(3) + '\0' + "xy"},
           Broken{"selector beyond the frame", header(4) + "\x09" + "abc"},
           Broken{"a frame the protocol refuses", frame(kRefusedSelector, "x")},
       }) {
    const UniqueFd client = connectTo(served.path());
    ASSERT_TRUE(sendBytes(client, good + c.bytes + good));
    EXPECT_TRUE(closedByServer(client)) << c.name;
  }
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 5; }));

  const UniqueFd healthy = connectTo(served.path());
  ASSERT_TRUE(sendBytes(healthy, frame("put", "after")));
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 6; }));
  EXPECT_EQ(recorder.frames().back(), "put after");

  // A stalled client that finishes its frame is served like any other.
  ASSERT_TRUE(sendBytes(stuck[1], "3456789" + std::string(100 - 1 - 3 - 9, 'z')));
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 7; }));
  EXPECT_EQ(recorder.frames().back(), "put 123456789" + std::string(87, 'z'));
}

// Sixteen connections at once are served; the next is accepted and closed unread, and a place
// that frees up is taken again.
TEST(ConnectionSet, ServesSixteenConnectionsAtOnceAndClosesTheNext) {
  Recorder recorder;
  // The connection limit as shipped; silence allowed long enough never to matter here.
  Served served(recorder, {"a.relay"}, ConnectionLimits{.idleLimit = std::chrono::minutes(5)});
  std::vector<UniqueFd> clients;
  for (int i = 0; i < 16; ++i) clients.push_back(connectTo(served.path()));
  const UniqueFd beyond = connectTo(served.path());
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(closedByServer(beyond));

  for (std::size_t i = 0; i < clients.size(); ++i)
    ASSERT_TRUE(sendBytes(clients[i], frame("put", std::to_string(i))));
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 16; }));

  // A freed place: a new connection is served once the server has seen the old one go.
  clients.pop_back();
  std::vector<UniqueFd> tries;
  EXPECT_TRUE(eventually([&] {
    tries.push_back(connectTo(served.path()));
    (void)sendBytes(tries.back(), frame("put", "again"));
    const std::vector<std::string> frames = recorder.frames();
    return std::find(frames.begin(), frames.end(), "put again") != frames.end();
  }));
}

// A connection beyond the limit whose peer the server would serve is told why before it is closed,
// and its request's answer is that refusal even when the server closed first; a peer the filter
// refuses is told nothing.
TEST(ConnectionSet, AConnectionBeyondTheLimitIsToldWhyWhenItsPeerWouldBeServed) {
  for (const bool served : {true, false}) {
    SCOPED_TRACE(served);
    Recorder recorder(served ? ::getuid() : ::getuid() + 1);
    ConnectionLimits limits;
    limits.maximumConnections = served ? 1 : 0;
    limits.idleLimit = std::chrono::minutes(5);
    const std::string refusal = frame("full", "one connection at a time");
    limits.refusalWhenFull = refusal;
    Served server(recorder, {"a.relay"}, limits);
    const UniqueFd first = served ? connectTo(server.path()) : UniqueFd();
    if (served) {
      ASSERT_TRUE(sendBytes(first, frame("put", "1")));
    }
    ASSERT_TRUE(eventually([&] { return recorder.frames().size() == (served ? 1U : 0U); }));
    const Result<UniqueFd> beyond = connectSocket(server.path());
    ASSERT_TRUE(beyond);
    // Once the server has closed it, the request cannot even be written.
    pollfd closed{beyond->get(), POLLRDHUP, 0};
    ASSERT_EQ(::poll(&closed, 1, 5000), 1);
    const Result<Frame> answer = exchange(beyond->get(), "put", "2", std::chrono::seconds(5));
    if (served) {
      ASSERT_TRUE(answer) << answer.error().message();
      EXPECT_EQ(*answer, (Frame{"full", "one connection at a time"}));
    } else {
      EXPECT_FALSE(answer);
    }
    EXPECT_EQ(recorder.frames().size(), served ? 1U : 0U);
  }
}

// A connection that sends nothing for the idle limit is closed; one that keeps sending frames is
// not idle however long it stays.
TEST(ConnectionSet, ClosesAConnectionSilentForTheIdleLimit) {
  Recorder recorder;
  Served quick(recorder, {"a.relay"},
               ConnectionLimits{.idleLimit = std::chrono::milliseconds(200)});
  const UniqueFd silent = connectTo(quick.path());
  ASSERT_TRUE(silent);
  EXPECT_TRUE(closedByServer(silent));  // within the client's generous receive timeout

  Served patient(recorder, {"b.relay"}, ConnectionLimits{.idleLimit = std::chrono::seconds(1)});
  const UniqueFd talking = connectTo(patient.path("b.relay"));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(sendBytes(talking, frame("put", std::to_string(i))));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 20; }));
  EXPECT_EQ(recorder.frames().back(), "put 19");
  EXPECT_TRUE(closedByServer(talking));  // once it falls silent
}

// A peer sending as fast as it can is read within its second's budget, and its frames still come
// whole and in order: 20 KiB of frames at 4 KiB a second take four seconds and more.
TEST(ConnectionSet, APeerIsReadWithinItsBudgetASecond) {
  Recorder recorder;
  Served budgeted(
      recorder, {"a.relay"},
      ConnectionLimits{.idleLimit = std::chrono::seconds(10), .maximumBytesPerSecond = 4096});
  const UniqueFd flooding = connectTo(budgeted.path());
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += frame("put", std::string(12, 'x'));
  ASSERT_EQ(bytes.size(), 20'000u);
  ASSERT_TRUE(sendBytes(flooding, bytes));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // At most two seconds' budgets so far (the first, and the one begun since).
  EXPECT_LE(recorder.frames().size(), 2 * 4096 / 20 + 1);
  EXPECT_GE(recorder.frames().size(), 4096 / 20 - 1);
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() == 1000; }));
  EXPECT_EQ(recorder.frames().back(), "put " + std::string(12, 'x'));
}

TEST(ConnectionSet, RefusedPeersAreClosedUnread) {
  // The filter accepts another user alone, so this process is refused.
  Recorder recorder(/*accepted=*/::getuid() + 1);
  Served served(recorder);
  const UniqueFd client = connectTo(served.path());
  (void)sendBytes(client, frame("put", "x"));  // may fail: the refusal can come first
  EXPECT_TRUE(closedByServer(client));
  EXPECT_THAT(recorder.peers(), ElementsAre(::getuid()));
  EXPECT_TRUE(recorder.frames().empty());
}

// An answering server: each request gets its own answer on its connection; a refused one closes
// the connection unanswered, and a socket nobody serves is told apart from a silent service.
TEST(ConnectionSet, AnswersEachRequestOnItsConnection) {
  TempDir directory;
  const std::string path = directory / "a.service";
  std::vector<Listener> listeners;
  listeners.push_back({"a.service", listenAt(path).value()});
  const testing::ServedOnThread server(ConnectionSet(
      std::move(listeners), [](uid_t uid) { return uid == ::getuid(); },
      [](const Frame& frame) -> std::optional<std::string> {
        if (frame.selector == kRefusedSelector) return std::nullopt;
        return encodeFrame("echo", frame.selector + ":" + frame.payload);
      }));

  for (const std::string payload : {"one", "two"}) {
    const Result<Frame> answer = request(path, "say", payload, std::chrono::seconds(20));
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, (Frame{"echo", "say:" + payload}));
  }
  const Result<Frame> refused = request(path, kRefusedSelector, "", std::chrono::seconds(20));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, std::errc::connection_reset);

  const Result<Frame> nobody = request(directory / "none", "say", "", std::chrono::seconds(1));
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().code, std::errc::no_such_file_or_directory);

  // A listening socket that never answers: the wait ends at the timeout.
  const std::string quiet = directory / "quiet";
  const UniqueFd listening = listenAt(quiet).value();
  const Result<Frame> silent = request(quiet, "say", "", std::chrono::milliseconds(50));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().code, std::errc::timed_out);
}

// A connection held by its handler stays open past the idle limit until its peer closes it, and
// every close is reported with the id the handler saw.
TEST(ConnectionSet, AHeldConnectionOutlivesTheIdleLimitAndEachCloseIsReported) {
  TempDir directory;
  const std::string path = directory / "a.service";
  std::vector<Listener> listeners;
  listeners.push_back({"a.service", listenAt(path).value()});
  ConnectionSet* self = nullptr;
  std::vector<ConnectionSet::ConnectionId> handled;
  std::vector<ConnectionSet::ConnectionId> closed;
  std::atomic<std::size_t> closes =
      0;  // closed.size(), which this thread reads while the loop runs
  ConnectionSet set(
      std::move(listeners), [](uid_t) { return true; },
      [&](const Frame& frame) -> std::optional<std::string> {
        if (frame.selector == "hold") self->holdHandled();
        handled.push_back(self->handling());
        return encodeFrame("ok", "");
      },
      ConnectionLimits{.idleLimit = std::chrono::milliseconds(200)});
  self = &set;
  set.onClose([&](ConnectionSet::ConnectionId id) {
    closed.push_back(id);
    ++closes;
  });
  std::atomic<bool> stop = false;
  std::thread loop([&] {
    std::vector<pollfd> fds;
    while (!stop) {
      fds.clear();
      set.addTo(fds);
      const int timeout = set.timeout();
      ::poll(fds.data(), fds.size(), timeout < 0 || timeout > 20 ? 20 : timeout);
      set.serve(fds);
    }
  });

  UniqueFd held = connectTo(path);
  const UniqueFd plain = connectTo(path);
  ASSERT_TRUE(exchange(held.get(), "hold", "", std::chrono::seconds(20)));
  ASSERT_TRUE(exchange(plain.get(), "plain", "", std::chrono::seconds(20)));
  EXPECT_TRUE(closedByServer(plain));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  char byte = 0;
  EXPECT_LT(::recv(held.get(), &byte, 1, MSG_DONTWAIT), 0) << "the held connection was closed";
  EXPECT_EQ(errno, EAGAIN);
  held.reset();
  EXPECT_TRUE(eventually([&] { return closes == 2; })) << closes << " closes reported";
  stop = true;
  loop.join();
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_NE(handled[0], handled[1]);
  EXPECT_THAT(closed, UnorderedElementsAre(handled[0], handled[1]));
  // The held one closed last, when its peer did.
  EXPECT_EQ(closed.back(), handled[0]);
}

// What is sent to a held connection waits for its peer within the bound: a peer that reads gets
// every byte in order however far it falls behind its socket; one that never reads is closed once
// it leaves more than the bound untaken, and the others are served meanwhile.
TEST(ConnectionSet, SendsToHeldConnectionsWithinABoundAndClosesAPeerThatDoesNotRead) {
  TempDir directory;
  const std::string path = directory / "a.service";
  std::vector<Listener> listeners;
  listeners.push_back({"a.service", listenAt(path).value()});
  ConnectionSet* self = nullptr;
  std::vector<ConnectionSet::ConnectionId> held;
  std::vector<ConnectionSet::ConnectionId> closed;
  constexpr std::size_t kBound = std::size_t{64} * 1024;
  ConnectionSet set(
      std::move(listeners), [](uid_t) { return true; },
      [&](const Frame& frame) -> std::optional<std::string> {
        if (frame.selector == "hold") {
          self->holdHandled();
          held.push_back(self->handling());
        }
        return encodeFrame("ok", "");
      },
      ConnectionLimits{.maximumPending = kBound});
  self = &set;
  set.onClose([&](ConnectionSet::ConnectionId id) { closed.push_back(id); });
  std::vector<pollfd> fds;
  const auto turn = [&] {
    fds.clear();
    set.addTo(fds);
    ::poll(fds.data(), fds.size(), 0);
    set.serve(fds);
  };
  const auto holdOne = [&] {
    UniqueFd client = connectTo(path);
    EXPECT_TRUE(sendBytes(client, frame("hold", "")));
    const std::size_t before = held.size();
    while (held.size() == before) turn();
    return client;
  };
  const UniqueFd reading = holdOne();
  const UniqueFd stuck = holdOne();
  ASSERT_EQ(held.size(), 2u);

  FrameReader reader;
  std::vector<Frame> received;
  const auto readWhatCame = [&] {
    char bytes[65536];
    ssize_t count = 0;
    while ((count = ::recv(reading.get(), bytes, sizeof bytes, MSG_DONTWAIT)) > 0)
      reader.append(std::string_view(bytes, static_cast<std::size_t>(count)));
    while (std::optional<Frame> next = reader.next()) received.push_back(std::move(*next));
  };
  // Far more than any socket holds: the stuck peer overflows its bound.
  constexpr int kPushes = 200;
  int refusedAt = -1;
  for (int i = 0; i < kPushes; ++i) {
    const std::string push = *encodeFrame("push", std::to_string(i) + std::string(16000, '.'));
    EXPECT_TRUE(set.sendTo(held[0], push)) << i;
    if (refusedAt < 0 && !set.sendTo(held[1], push)) refusedAt = i;
    readWhatCame();
    turn();
  }
  ASSERT_GT(refusedAt, 0);
  EXPECT_THAT(closed, ElementsAre(held[1]));
  EXPECT_FALSE(set.sendTo(held[1], "x"));
  // Its peer finds, after what its socket held, the end of the stream.
  char drained[65536];
  ssize_t count = 0;
  while ((count = ::recv(stuck.get(), drained, sizeof drained, 0)) > 0) {
  }
  EXPECT_EQ(count, 0);

  // The reading peer gets the rest as it reads; another peer is answered meanwhile.
  const UniqueFd plain = connectTo(path);
  ASSERT_TRUE(sendBytes(plain, frame("plain", "")));
  while (received.size() < 1u + kPushes) {  // the answer to "hold", then the pushes
    turn();
    readWhatCame();
  }
  ASSERT_EQ(received.size(), 1u + kPushes);
  for (int i = 0; i < kPushes; ++i)
    EXPECT_TRUE(received[1 + i].payload.starts_with(std::to_string(i) + ".")) << i;
  for (int i = 0; i < 4; ++i) turn();
  char answer[64];
  EXPECT_GT(::recv(plain.get(), answer, sizeof answer, MSG_DONTWAIT), 0);
}

}  // namespace
}  // namespace tarnwick
