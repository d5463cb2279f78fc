// The sending end of LeaseRelaying, for the companion app: one connection to a relay service.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "core/lid/LeaseRelay.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// Sends "relay:" and "revoke" over one connection. Like the messages themselves, sending is
/// one-way: a failure is kept as error() and every later message on this client is dropped.
class LeaseRelayClient final : public LeaseRelaying {
 public:
  /// Connects to the socket at `socketPath`.
  explicit LeaseRelayClient(const std::string& socketPath);
  /// Connects to `serviceName` in the current user's runtime directory (XDG_RUNTIME_DIR, or the
  /// checked private fallback).
  static LeaseRelayClient forService(std::string_view serviceName);

  void relay(std::string_view lease) override;
  void revoke() override;

  /// The first failure: connecting, a message too large for a frame, or sending.
  std::error_code error() const { return error_; }

 private:
  explicit LeaseRelayClient(std::error_code error) : error_(error) {}
  void send(std::string_view selector, std::string_view payload);

  UniqueFd socket_;
  std::error_code error_;
};

}  // namespace tarnwick
