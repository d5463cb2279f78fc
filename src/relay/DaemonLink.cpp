// The relay agent's link to the daemon on Linux: a non-blocking Unix stream socket.
#include "relay/DaemonLink.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/UnixAddress.hpp"
#include "platform/log/LogText.hpp"
#include "relay/RelayProtocol.hpp"

namespace tarnwick {

namespace {

std::string errorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

DaemonLink::DaemonLink(std::string socketPath, WriteLog log)
    : socketPath_(std::move(socketPath)), log_(std::move(log)) {}

void DaemonLink::handOver(std::optional<std::string_view> lease) {
  const std::optional<std::string> state =
      lease ? std::optional<std::string>(std::string(*lease)) : std::nullopt;
  if (state_ && *state_ == state) return;
  state_ = state;
  sent_ = false;
  send();
}

void DaemonLink::retry() {
  if (socket_) return;
  const Result<sockaddr_un> address = unixAddress(socketPath_);
  if (!address) {
    note(failureLine("cannot reach the daemon at " + escapeLogText(socketPath_),
                     address.error().code.message()));
    return;
  }
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // A Unix socket connects at once or not at all: a full backlog fails with EAGAIN.
  if (!socket ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    note(failureLine("cannot reach the daemon at " + escapeLogText(socketPath_), errorText(errno)));
    return;
  }
  socket_ = std::move(socket);
  sent_ = false;
  note("handing the lease to the daemon at " + escapeLogText(socketPath_));
  send();
}

void DaemonLink::send() {
  if (!socket_ || !state_ || sent_) return;
  const std::optional<std::string> frame =
      *state_ ? encodeFrame(kRelaySelector, **state_) : encodeFrame(kRevokeSelector, "");
  if (!frame) {
    drop(errorText(EMSGSIZE));
    return;
  }
  ssize_t written = 0;
  do {
    written = ::send(socket_.get(), frame->data(), frame->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    drop(errorText(errno));
    return;
  }
  // A part of a frame breaks the stream: the daemon drops what it holds of it when the
  // connection ends.
  if (static_cast<std::size_t>(written) != frame->size()) {
    drop(errorText(EAGAIN));
    return;
  }
  sent_ = true;
}

void DaemonLink::addTo(std::vector<pollfd>& fds) {
  polled_ = static_cast<bool>(socket_);
  if (!polled_) return;
  index_ = fds.size();
  fds.push_back({socket_.get(), POLLIN, 0});
}

void DaemonLink::serve(const std::vector<pollfd>& fds) {
  if (!polled_ || !socket_ || index_ >= fds.size() || fds[index_].fd != socket_.get()) return;
  const short revents = fds[index_].revents;
  if (revents == 0) return;
  bool ended = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (!ended && (revents & POLLIN) != 0) {
    // The daemon sends nothing; whatever comes is read and dropped, to see the end.
    std::array<char, 512> bytes{};
    const ssize_t count = ::read(socket_.get(), bytes.data(), bytes.size());
    ended = count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  if (!ended) return;
  socket_.reset();
  retry();
}

void DaemonLink::drop(const std::string& why) {
  socket_.reset();
  note(failureLine("cannot reach the daemon at " + escapeLogText(socketPath_), why));
}

void DaemonLink::note(std::string message) {
  if (message == lastMessage_) return;
  log_(message);
  lastMessage_ = std::move(message);
}

}  // namespace tarnwick
