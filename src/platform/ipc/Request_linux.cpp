// The asking end of a service socket on Linux.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/fd/SystemCalls.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/Request.hpp"
#include "platform/ipc/UnixAddress.hpp"

namespace tarnwick {
namespace {

// Writes all of `bytes` to `socket`; a peer that closed fails the write with EPIPE instead of
// ending the process through SIGPIPE.
Result<void> sendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return lastError("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace

Result<UniqueFd> connectSocket(const std::string& socketPath) {
  const Result<sockaddr_un> address = unixAddress(socketPath);
  if (!address) return address.error();
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return lastError("socket");
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return lastError("connect " + socketPath);
  return socket;
}

Result<Frame> request(const std::string& socketPath, std::string_view selector,
                      std::string_view payload, std::chrono::milliseconds timeout) {
  // The encoded frame is only a test here, so a message that is too large fails before a
  // connection is made; exchange() encodes it again to send it.
  if (!encodeFrame(selector, payload))
    return SystemError{IpcError::messageTooLarge, std::string(selector)};
  Result<UniqueFd> socket = connectSocket(socketPath);
  if (!socket) return socket.error();
  return exchange(socket->get(), selector, payload, timeout);
}

Result<Frame> exchange(int socket, std::string_view selector, std::string_view payload,
                       std::chrono::milliseconds timeout) {
  const auto frame = encodeFrame(selector, payload);
  if (!frame) return SystemError{IpcError::messageTooLarge, std::string(selector)};
  // A server that refuses the connection may have said why and closed it before the request was
  // written: its answer is read all the same, and the write's failure is the error without one.
  const Result<void> sent = sendAll(socket, *frame);
  const auto failed = [&](const SystemError& error) { return sent ? error : sent.error(); };

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  FrameReader reader;
  std::array<char, 4096> buffer{};
  for (;;) {
    if (auto answer = reader.next()) return std::move(*answer);
    if (reader.broken())
      return failed(SystemError{std::make_error_code(std::errc::protocol_error), "answer"});
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return SystemError{std::make_error_code(std::errc::timed_out), "answer"};
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return lastError("poll");
    if (polled == 0) continue;
    const ssize_t count = ::read(socket, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failed(lastError("read"));
    if (count == 0)
      return failed(SystemError{std::make_error_code(std::errc::connection_reset), "answer"});
    reader.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  }
}

}  // namespace tarnwick
