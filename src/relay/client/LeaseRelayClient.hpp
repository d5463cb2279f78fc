// The sending end of the relay's messages, for the companion app: one connection to a relay
// service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// Sends "relay:" and "revoke" over one connection. Like the messages themselves, sending is
/// one-way: once a send fails the client keeps that failure, and every later message is dropped
/// and answered with it.
class LeaseRelayClient {
 public:
  /// Connects to the socket at `socketPath`.
  static Result<LeaseRelayClient> connect(const std::string& socketPath);
  /// Connects to `serviceName` in the current user's runtime directory (XDG_RUNTIME_DIR, or the
  /// checked private fallback).
  static Result<LeaseRelayClient> forService(std::string_view serviceName);

  /// Sends "relay:" with the lease bytes; fails on a message too large for a frame (IpcError::
  /// messageTooLarge), on a failed send, or with the failure kept from before.
  Result<void> relay(std::string_view lease);
  /// Sends "revoke"; fails as relay does.
  Result<void> revoke();

 private:
  explicit LeaseRelayClient(UniqueFd socket) : socket_(std::move(socket)) {}
  Result<void> send(std::string_view selector, std::string_view payload);

  UniqueFd socket_;
  std::optional<SystemError> failure_;
};

}  // namespace tarnwick
