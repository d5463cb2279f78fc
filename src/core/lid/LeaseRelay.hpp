// Relay naming and the relay protocol shared by the relay agent and the companion app, and the
// helper-status verdict.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/Names.hpp"
#include "core/base/Time.hpp"

namespace tarnwick {

/// The services on which the relay agent listens for the companion app's lease.
struct LeaseRelayService {
  LeaseRelayService() = delete;

  /// The companion app's application groups: team-prefixed first, then bare. The agent registers
  /// and logs its services in this order.
  static constexpr std::array<std::string_view, 2> groups = kRelayGroups;
  /// How long a lease received over the service stays the relay's source.
  static constexpr Seconds silenceLimit = 10;

  /// The service name of an application group: the group followed by ".relay".
  static std::string name(std::string_view forGroup) {
    std::string result(forGroup);
    result += ".relay";
    return result;
  }
};

/// The one-way messages the companion app sends to its relay agent. Nothing is answered: a sender
/// learns of a lease's arrival only from the relayed copy.
class LeaseRelaying {
 public:
  virtual ~LeaseRelaying() = default;

  /// "relay:": the lease bytes, exactly as the app keeps them in its lease file.
  virtual void relay(std::string_view lease) = 0;
  /// "revoke": the app withdraws its lease.
  virtual void revoke() = 0;
};

/// Whether closed-lid support is installed, and whether the lease is reaching the helper.
class LidHelperStatus {
 public:
  enum Value { missing, installedButNotRelaying, working };

  constexpr LidHelperStatus(Value value) : value_(value) {}  // NOLINT: behaves as the enumeration
  constexpr Value value() const { return value_; }

  /// How long a lease may be out without a relayed copy before relaying counts as broken.
  static constexpr Seconds relayGrace = 15;

  /// No drop box: missing. A relayed copy: working. A lease out for relayGrace or longer:
  /// installedButNotRelaying. Otherwise (none out, a shorter, negative or NaN time): working.
  static constexpr LidHelperStatus judge(bool dropBoxExists, bool relayedCopyExists,
                                         std::optional<Seconds> leaseOutFor) {
    if (!dropBoxExists) return missing;
    if (relayedCopyExists) return working;
    if (leaseOutFor && *leaseOutFor >= relayGrace) return installedButNotRelaying;
    return working;
  }

  friend constexpr bool operator==(LidHelperStatus, LidHelperStatus) = default;

 private:
  Value value_;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::LidHelperStatus> {
  std::size_t operator()(tarnwick::LidHelperStatus status) const noexcept {
    return std::hash<int>{}(status.value());
  }
};
