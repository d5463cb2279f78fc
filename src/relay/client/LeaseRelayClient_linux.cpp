// The sending end of LeaseRelaying on Linux.
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"
#include "relay/client/LeaseRelayClient.hpp"

namespace tarnwick {

LeaseRelayClient::LeaseRelayClient(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    error_ = std::make_error_code(std::errc::filename_too_long);
    return;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_ ||
      ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error_ = {errno, std::generic_category()};
    socket_.reset();
  }
}

LeaseRelayClient LeaseRelayClient::forService(std::string_view serviceName) {
  const RuntimeDirectory directory =
      userRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), /*create=*/false);
  if (directory.error) return LeaseRelayClient(directory.error);
  return LeaseRelayClient(socketPath(directory.path, serviceName));
}

void LeaseRelayClient::relay(std::string_view lease) {
  send(kRelaySelector, lease);
}

void LeaseRelayClient::revoke() {
  send(kRevokeSelector, {});
}

void LeaseRelayClient::send(std::string_view selector, std::string_view payload) {
  if (error_) return;
  const auto frame = encodeFrame(selector, payload);
  if (!frame) {
    error_ = IpcError::messageTooLarge;
    return;
  }
  std::string_view rest = *frame;
  while (!rest.empty()) {
    const ssize_t sent = ::send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      error_ = {errno, std::generic_category()};
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace tarnwick
