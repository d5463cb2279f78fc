// The sending end of the relay's messages on Linux.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/Request.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"
#include "relay/RelayProtocol.hpp"
#include "relay/client/LeaseRelayClient.hpp"

namespace tarnwick {

// Connects to a relay service's socket and writes messages to it as frames. forService finds the
// runtime directory and passes the joined path to connect; relay and revoke both end in send,
// which does the framing, the partial writes and the bookkeeping in failure_.
Result<LeaseRelayClient> LeaseRelayClient::connect(const std::string& socketPath) {
  Result<UniqueFd> socket = connectSocket(socketPath);
  if (!socket) return socket.error();
  return LeaseRelayClient(std::move(*socket));
}

Result<LeaseRelayClient> LeaseRelayClient::forService(std::string_view serviceName) {
  const Result<std::string> directory =
      userRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), /*create=*/false);
  if (!directory) return directory.error();
  return connect(socketPath(*directory, serviceName));
}

Result<void> LeaseRelayClient::relay(std::string_view lease) {
  return send(kRelaySelector, lease);
}

Result<void> LeaseRelayClient::revoke() {
  return send(kRevokeSelector, {});
}

Result<void> LeaseRelayClient::send(std::string_view selector, std::string_view payload) {
  // A send that broke off may have left part of a frame behind, and later bytes would be read as
  // the rest of it.
  if (failure_) return *failure_;
  const auto frame = encodeFrame(selector, payload);
  if (!frame) {
    failure_ = SystemError{IpcError::messageTooLarge, std::string(selector)};
    return *failure_;
  }
  std::string_view rest = *frame;
  while (!rest.empty()) {
    // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE that would end the
    // process.
    const ssize_t sent = ::send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      failure_ = lastError("send");
      return *failure_;
    }
    // The kernel may take only part: after 60 of 100 bytes, the loop sends the remaining 40.
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace tarnwick
