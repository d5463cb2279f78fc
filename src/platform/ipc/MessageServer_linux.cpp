// The connection set on Linux: the listeners and their connections, for one poll loop.
#include <poll.h>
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

using Clock = std::chrono::steady_clock;

/// Milliseconds for poll(2) until the first connection that is not held turns idle, rounded up;
/// -1 with none.
/// The same for the first connection holding part of a frame past `deadline` (none when zero).
template <class Connections>
int untilFirstDeadline(const Connections& connections, std::chrono::milliseconds limit,
                       std::chrono::milliseconds deadline) {
  std::optional<Clock::time_point> first;
  const auto sooner = [&first](Clock::time_point at) { first = first ? std::min(*first, at) : at; };
  for (const auto& c : connections) {
    if (!c.held) sooner(c.heard + limit);
    if (c.partialSince && deadline.count() > 0) sooner(*c.partialSince + deadline);
  }
  if (!first) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now());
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

  /// Queues `bytes` behind what waits and sends what the socket takes; false when the connection
  /// failed or its peer leaves more than `limit` bytes untaken.
  bool queue(std::string_view bytes, std::size_t limit) {
    outbox.append(bytes);
    return sendWaiting(socket.get(), outbox) && outbox.size() <= limit;
  }
};

bool ConnectionSet::service(Connection& connection) {
  std::array<char, kMaximumFrameLength>& buffer = *buffer_;
  const ssize_t count = ::read(connection.socket.get(), buffer.data(), buffer.size());
  if (count == 0) return false;
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  connection.heard = Clock::now();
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
      buffer_(std::make_unique<std::array<char, kMaximumFrameLength>>()) {}

ConnectionSet::~ConnectionSet() = default;
ConnectionSet::ConnectionSet(ConnectionSet&&) noexcept = default;
ConnectionSet& ConnectionSet::operator=(ConnectionSet&&) noexcept = default;

void ConnectionSet::addTo(std::vector<pollfd>& fds) {
  first_ = fds.size();
  listening_ = acceptPaused_ ? 0 : listeners_.size();
  for (std::size_t i = 0; i < listening_; ++i)
    fds.push_back({listeners_[i].socket.get(), POLLIN, 0});
  for (const Connection& c : connections_)
    fds.push_back(
        {c.socket.get(), static_cast<short>(c.outbox.empty() ? POLLIN : POLLIN | POLLOUT), 0});
}

int ConnectionSet::timeout() const {
  int timeout = untilFirstDeadline(connections_, limits_.idleLimit, limits_.frameDeadline);
  if (acceptPaused_ && (timeout < 0 || timeout > kAcceptPauseMilliseconds))
    timeout = kAcceptPauseMilliseconds;
  return timeout;
}

void ConnectionSet::serve(const std::vector<pollfd>& fds) {
  acceptPaused_ = false;
  const std::size_t served = std::min(connections_.size(), fds.size() - first_ - listening_);
  for (std::size_t i = 0; i < served; ++i) {
    const short revents = fds[first_ + listening_ + i].revents;
    Connection& connection = connections_[i];
    if ((revents & POLLOUT) != 0 && !sendWaiting(connection.socket.get(), connection.outbox))
      connection.open = false;
    if ((revents & ~POLLOUT) == 0 || !connection.open) continue;
    handling_ = connection.id;
    handlingPeer_ = connection.peer;
    holdHandled_ = false;
    connection.open = connection.open && service(connection);
    if (connection.reader.pending() == 0)
      connection.partialSince.reset();
    else if (!connection.partialSince)
      connection.partialSince = Clock::now();
  }
  handling_ = 0;
  handlingPeer_ = 0;
  // A connection silent for the idle limit is closed, so silent ones do not hold their places; so
  // is one that has held part of a frame past its deadline.
  const Clock::time_point now = Clock::now();
  for (Connection& c : connections_) {
    if (!c.held && now - c.heard >= limits_.idleLimit) c.open = false;
    if (c.partialSince && limits_.frameDeadline.count() > 0 &&
        now - *c.partialSince >= limits_.frameDeadline)
      c.open = false;
  }
  dropClosed();

  for (std::size_t i = 0; i < listening_; ++i) {
    if (fds[first_ + i].revents == 0) continue;
    for (;;) {
      UniqueFd socket(
          ::accept4(listeners_[i].socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!socket) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          acceptPaused_ = true;
        break;
      }
      // Beyond the limit the connection is closed as it comes, unread.
      if (connections_.size() >= limits_.maximumConnections) continue;
      // The peer is judged by the kernel's record of it before a byte is read.
      ucred peer{};
      socklen_t length = sizeof peer;
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) continue;
      if (limits_.maximumPerPeer > 0 &&
          std::cmp_greater_equal(
              std::ranges::count_if(connections_,
                                    [&peer](const Connection& c) { return c.peer == peer.uid; }),
              limits_.maximumPerPeer))
        continue;
      bool accepted = false;
      try {
        accepted = acceptPeer_(peer.uid);
      } catch (...) {
      }
      if (accepted)
        connections_.push_back({.socket = std::move(socket),
                                .reader = FrameReader(limits_.maximumFrameLength),
                                .heard = Clock::now(),
                                .id = nextId_++,
                                .held = false,
                                .open = true,
                                .outbox = {},
                                .peer = peer.uid,
                                .partialSince = std::nullopt});
    }
  }
}

bool ConnectionSet::sendTo(ConnectionId id, std::string_view bytes) {
  const auto found = std::ranges::find_if(
      connections_, [id](const Connection& c) { return c.id == id && c.open; });
  if (found == connections_.end()) return false;
  if (found->queue(bytes, limits_.maximumPending)) return true;
  found->open = false;
  // Inside a handler, serve() drops it once the frames are handled.
  if (handling_ == 0) dropClosed();
  return false;
}

std::size_t ConnectionSet::size() const {
  return connections_.size();
}

void ConnectionSet::close(ConnectionId id) {
  const auto found = std::ranges::find_if(
      connections_, [id](const Connection& c) { return c.id == id && c.open; });
  if (found == connections_.end()) return;
  found->open = false;
  if (handling_ == 0) dropClosed();
}

void ConnectionSet::dropClosed() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->open) {
      ++it;
      continue;
    }
    const ConnectionId id = it->id;
    it = connections_.erase(it);
    if (closed_) {
      try {
        closed_(id);
      } catch (...) {
      }
    }
  }
}

}  // namespace tarnwick
