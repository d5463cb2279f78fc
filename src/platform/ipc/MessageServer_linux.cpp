// The connection set on Linux: the listeners and their connections behind one epoll descriptor,
// for one poll loop.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/MessageServer.hpp"

namespace tarnwick {

namespace {

/// How long accepting pauses when the process runs out of descriptors or memory.
constexpr int kAcceptPauseMilliseconds = 100;
/// Listeners are told apart from connections in epoll's data by this bit; connection ids count up
/// from 1 and never reach it.
constexpr std::uint64_t kListenerTag = std::uint64_t{1} << 63;
/// A frame's length field and selector length, read with the frame.
constexpr std::size_t kFrameHeader = 5;
/// The events taken from epoll in one call.
constexpr int kEventsAtOnce = 64;

using Clock = std::chrono::steady_clock;

/// Milliseconds from now until `at` for poll(2), rounded up, within 0 and a billion.
int millisecondsUntil(Clock::time_point at) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
}

/// Sends an answer whole without waiting; false when the socket cannot take all of it now.
bool sendAnswer(int socket, std::string_view answer) {
  while (!answer.empty()) {
    const ssize_t sent = ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    answer.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

/// Sends as much of `outbox` as the socket takes now, and drops that from it; false when the
/// connection failed.
bool sendWaiting(int socket, std::string& outbox) {
  std::string_view rest(outbox);
  while (!rest.empty()) {
    const ssize_t sent = ::send(socket, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (sent <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  outbox.erase(0, outbox.size() - rest.size());
  return true;
}

}  // namespace

struct ConnectionSet::Connection {
  UniqueFd socket;
  FrameReader reader;
  /// When the peer last sent a byte (or connected).
  Clock::time_point heard;
  ConnectionSet::ConnectionId id = 0;
  /// Kept open however long the peer stays silent.
  bool held = false;
  bool open = true;
  /// Bytes sent to a held connection that its socket could not take yet.
  std::string outbox;
  /// The peer's effective user id when it connected.
  uid_t peer = 0;
  /// Since when the connection holds part of a frame; none while it holds none.
  std::optional<Clock::time_point> partialSince;
  /// The events epoll reports for it now.
  std::uint32_t watched = EPOLLIN;
  /// The second its reading budget is counted in, and what it has read in it.
  Clock::time_point budgetSince;
  std::size_t budgetSpent = 0;
  /// Until when it is not read, having spent its budget.
  std::optional<Clock::time_point> restingUntil;

  /// Queues `bytes` behind what waits and sends what the socket takes; false when the connection
  /// failed or its peer leaves more than `limit` bytes untaken.
  bool queue(std::string_view bytes, std::size_t limit) {
    outbox.append(bytes);
    return sendWaiting(socket.get(), outbox) && outbox.size() <= limit;
  }
};

bool ConnectionSet::service(Connection& connection) {
  std::vector<char>& buffer = buffer_;
  std::size_t allowance = buffer.size();
  if (limits_.maximumBytesPerSecond > 0) {
    if (Clock::now() - connection.budgetSince >= std::chrono::seconds(1)) {
      connection.budgetSince = Clock::now();
      connection.budgetSpent = 0;
    }
    allowance =
        std::clamp<std::size_t>(limits_.maximumBytesPerSecond -
                                    std::min(connection.budgetSpent, limits_.maximumBytesPerSecond),
                                1, allowance);
  }
  const ssize_t count = ::read(connection.socket.get(), buffer.data(), allowance);
  if (count == 0) return false;
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  connection.heard = Clock::now();
  spend(connection, static_cast<std::size_t>(count));
  connection.reader.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  while (auto frame = connection.reader.next()) {
    std::optional<std::string> answer;
    try {
      answer = handleRequest_(*frame);
    } catch (...) {
      return false;
    }
    connection.held |= holdHandled_;
    if (!answer) return false;
    // A held connection's peer may fall behind, within bounds; any other must take its answer.
    const bool sent = connection.held || !connection.outbox.empty()
                          ? connection.queue(*answer, limits_.maximumPending)
                          : sendAnswer(connection.socket.get(), *answer);
    if (!sent) return false;
  }
  return !connection.reader.broken();
}

ConnectionSet::ConnectionSet(std::vector<Listener> listeners, PeerFilter acceptPeer,
                             RequestHandler handleRequest, ConnectionLimits limits)
    : listeners_(std::move(listeners)),
      acceptPeer_(std::move(acceptPeer)),
      handleRequest_(std::move(handleRequest)),
      limits_(limits),
      // Without it nothing is served: the set then takes no connection at all.
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      buffer_(std::min(limits_.maximumFrameLength, kMaximumFrameLength) + kFrameHeader) {
  listen(true);
}

ConnectionSet::~ConnectionSet() = default;
ConnectionSet::ConnectionSet(ConnectionSet&&) noexcept = default;
ConnectionSet& ConnectionSet::operator=(ConnectionSet&&) noexcept = default;

void ConnectionSet::listen(bool on) {
  if (listening_ == on || !epoll_) return;
  listening_ = on;
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerTag | i;
    (void)::epoll_ctl(epoll_.get(), on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listeners_[i].socket.get(),
                      &event);
  }
}

void ConnectionSet::addTo(std::vector<pollfd>& fds) {
  first_ = fds.size();
  fds.push_back({epoll_.get(), POLLIN, 0});
}

int ConnectionSet::timeout() const {
  std::optional<Clock::time_point> first;
  const auto sooner = [&first](Clock::time_point at) { first = first ? std::min(*first, at) : at; };
  for (const ConnectionId id : timed_) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) continue;
    const Connection& c = *found->second;
    if (!c.held) sooner(c.heard + limits_.idleLimit);
    if (c.partialSince && limits_.frameDeadline.count() > 0)
      sooner(*c.partialSince + limits_.frameDeadline);
  }
  for (const ConnectionId id : resting_) {
    const auto found = connections_.find(id);
    if (found != connections_.end() && found->second->restingUntil)
      sooner(*found->second->restingUntil);
  }
  int timeout = first ? millisecondsUntil(*first) : -1;
  if (acceptPaused_ && (timeout < 0 || timeout > kAcceptPauseMilliseconds))
    timeout = kAcceptPauseMilliseconds;
  return timeout;
}

void ConnectionSet::serve(const std::vector<pollfd>& fds) {
  wakeRested();
  if (acceptPaused_) {
    acceptPaused_ = false;
    listen(true);
  }
  const bool ready = first_ < fds.size() && fds[first_].revents != 0;
  if (ready && epoll_) {
    std::array<epoll_event, kEventsAtOnce> events;
    // Bounded, so a flood of events leaves the caller's other descriptors their turn.
    for (int round = 0; round < 16; ++round) {
      const int count = ::epoll_wait(epoll_.get(), events.data(), kEventsAtOnce, 0);
      if (count <= 0) break;
      for (int i = 0; i < count; ++i) {
        const std::uint64_t data = events[static_cast<std::size_t>(i)].data.u64;
        if ((data & kListenerTag) != 0)
          acceptFrom(static_cast<std::size_t>(data & ~kListenerTag));
        else
          serveConnection(data, events[static_cast<std::size_t>(i)].events);
      }
      if (count < kEventsAtOnce) break;
    }
  }
  handling_ = 0;
  handlingPeer_ = 0;
  closeOverdue();
  dropClosed();
}

void ConnectionSet::serveConnection(ConnectionId id, std::uint32_t events) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  if (!connection.open) return;
  if ((events & EPOLLOUT) != 0) {
    if (!sendWaiting(connection.socket.get(), connection.outbox)) {
      markClosed(connection);
      return;
    }
    followOutbox(connection);
  }
  if ((events & ~static_cast<std::uint32_t>(EPOLLOUT)) == 0) return;
  handling_ = connection.id;
  handlingPeer_ = connection.peer;
  holdHandled_ = false;
  if (!service(connection)) {
    markClosed(connection);
  } else {
    followOutbox(connection);
  }
  if (connection.reader.pending() == 0)
    connection.partialSince.reset();
  else if (!connection.partialSince)
    connection.partialSince = Clock::now();
  // A held connection with nothing half-sent has no deadline.
  if (connection.held && !connection.partialSince)
    timed_.erase(connection.id);
  else
    timed_.insert(connection.id);
  handling_ = 0;
  handlingPeer_ = 0;
}

bool ConnectionSet::acceptsPeer(uid_t peer) const {
  try {
    return acceptPeer_(peer);
  } catch (...) {
    return false;
  }
}

void ConnectionSet::acceptFrom(std::size_t index) {
  if (index >= listeners_.size()) return;
  for (;;) {
    UniqueFd socket(
        ::accept4(listeners_[index].socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The listener stays ready: it is not waited on until the pause ends.
        acceptPaused_ = true;
        listen(false);
      }
      return;
    }
    // The peer is judged by the kernel's record of it before a byte is read.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) continue;
    // Beyond the limit the connection is closed as it comes, unread; a peer the server would
    // serve is told why, as far as its socket takes it at once.
    if (connections_.size() >= limits_.maximumConnections) {
      if (!limits_.refusalWhenFull.empty() && acceptsPeer(peer.uid))
        (void)::send(socket.get(), limits_.refusalWhenFull.data(), limits_.refusalWhenFull.size(),
                     MSG_DONTWAIT | MSG_NOSIGNAL);
      continue;
    }
    if (limits_.maximumPerPeer > 0) {
      const auto count = perPeer_.find(peer.uid);
      if (count != perPeer_.end() && count->second >= limits_.maximumPerPeer) continue;
    }
    if (!acceptsPeer(peer.uid)) continue;
    const ConnectionId id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, socket.get(), &event) != 0) continue;
    connections_.emplace(id, std::make_unique<Connection>(Connection{
                                 .socket = std::move(socket),
                                 .reader = FrameReader(limits_.maximumFrameLength),
                                 .heard = Clock::now(),
                                 .id = id,
                                 .held = false,
                                 .open = true,
                                 .outbox = {},
                                 .peer = peer.uid,
                                 .partialSince = std::nullopt,
                                 .watched = EPOLLIN,
                                 .budgetSince = Clock::now(),
                                 .budgetSpent = 0,
                                 .restingUntil = std::nullopt,
                             }));
    ++perPeer_[peer.uid];
    timed_.insert(id);
  }
}

void ConnectionSet::followOutbox(Connection& connection) {
  const std::uint32_t events =
      (connection.restingUntil ? 0U : static_cast<std::uint32_t>(EPOLLIN)) |
      (connection.outbox.empty() ? 0U : static_cast<std::uint32_t>(EPOLLOUT));
  if (events == connection.watched) return;
  connection.watched = events;
  epoll_event event{};
  event.events = events;
  event.data.u64 = connection.id;
  (void)::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, connection.socket.get(), &event);
}

void ConnectionSet::spend(Connection& connection, std::size_t bytes) {
  if (limits_.maximumBytesPerSecond == 0) return;
  const Clock::time_point now = Clock::now();
  if (now - connection.budgetSince >= std::chrono::seconds(1)) {
    connection.budgetSince = now;
    connection.budgetSpent = 0;
  }
  connection.budgetSpent += bytes;
  if (connection.budgetSpent < limits_.maximumBytesPerSecond) return;
  connection.restingUntil = connection.budgetSince + std::chrono::seconds(1);
  resting_.push_back(connection.id);
  followOutbox(connection);
}

void ConnectionSet::wakeRested() {
  if (resting_.empty()) return;
  const Clock::time_point now = Clock::now();
  std::erase_if(resting_, [&](ConnectionId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return true;
    Connection& connection = *found->second;
    if (!connection.restingUntil || *connection.restingUntil > now) return false;
    connection.restingUntil.reset();
    followOutbox(connection);
    return true;
  });
}

void ConnectionSet::closeOverdue() {
  // A connection silent for the idle limit is closed, so silent ones do not hold their places; so
  // is one that has held part of a frame past its deadline.
  const Clock::time_point now = Clock::now();
  for (const ConnectionId id : timed_) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) continue;
    Connection& c = *found->second;
    if (!c.open) continue;
    if ((!c.held && now - c.heard >= limits_.idleLimit) ||
        (c.partialSince && limits_.frameDeadline.count() > 0 &&
         now - *c.partialSince >= limits_.frameDeadline))
      markClosed(c);
  }
}

void ConnectionSet::markClosed(Connection& connection) {
  if (!connection.open) return;
  connection.open = false;
  closing_.push_back(connection.id);
}

bool ConnectionSet::sendTo(ConnectionId id, std::string_view bytes) {
  const auto found = connections_.find(id);
  if (found == connections_.end() || !found->second->open) return false;
  Connection& connection = *found->second;
  if (connection.queue(bytes, limits_.maximumPending)) {
    followOutbox(connection);
    return true;
  }
  markClosed(connection);
  // Inside a handler, serve() drops it once the frames are handled.
  if (handling_ == 0) dropClosed();
  return false;
}

std::size_t ConnectionSet::size() const {
  return connections_.size();
}

void ConnectionSet::close(ConnectionId id) {
  const auto found = connections_.find(id);
  if (found == connections_.end() || !found->second->open) return;
  markClosed(*found->second);
  if (handling_ == 0) dropClosed();
}

void ConnectionSet::dropClosed() {
  while (!closing_.empty()) {
    const std::vector<ConnectionId> closing = std::exchange(closing_, {});
    for (const ConnectionId id : closing) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;
      const uid_t peer = found->second->peer;
      // Closing the descriptor takes it out of the epoll set.
      connections_.erase(found);
      timed_.erase(id);
      if (const auto count = perPeer_.find(peer); count != perPeer_.end() && --count->second == 0)
        perPeer_.erase(count);
      if (closed_) {
        try {
          closed_(id);
        } catch (...) {
        }
      }
    }
  }
}

}  // namespace tarnwick
