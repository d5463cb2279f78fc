// Inhibitor locks of the login manager: a descriptor that keeps a kind of sleep from happening
// while any copy of it is open.
#pragma once

#include <memory>
#include <string_view>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

// sd-bus's connection, declared as its header does.
using sd_bus = struct sd_bus;

namespace tarnwick {

/// A connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set), opened at the first call and
/// kept for the next ones, so a process that locks often costs the bus and the manager one
/// connection and each lock one round trip. A call that finds the kept connection ended (the bus
/// restarted) is made again over a new one; a refusal or a timeout keeps it.
class LoginManagerBus {
 public:
  /// takeInhibitorLock over this connection.
  Result<UniqueFd> inhibit(std::string_view what, std::string_view who, std::string_view why,
                           std::string_view mode);

 private:
  struct Close {
    void operator()(sd_bus* bus) const;
  };
  std::unique_ptr<sd_bus, Close> bus_;
};

/// Asks the login manager on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) for an inhibitor
/// lock: org.freedesktop.login1.Manager.Inhibit(what, who, why, mode). The lock is the returned
/// descriptor (close-on-exec): it holds until every copy is closed, by the owner or by the kernel
/// when the process ends, and does not depend on any bus connection. The error names the step that
/// failed, with the bus's error name and message when the manager answered with one. A connection
/// of its own, closed after the call.
Result<UniqueFd> takeInhibitorLock(std::string_view what, std::string_view who,
                                   std::string_view why, std::string_view mode);

}  // namespace tarnwick
