// Inhibitor locks of the login manager: a descriptor that keeps a kind of sleep from happening
// while any copy of it is open.
#pragma once

#include <string_view>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// Asks the login manager on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) for an inhibitor
/// lock: org.freedesktop.login1.Manager.Inhibit(what, who, why, mode). The lock is the returned
/// descriptor (close-on-exec): it holds until every copy is closed, by the owner or by the kernel
/// when the process ends, and does not depend on any bus connection. The error names the step that
/// failed, with the bus's error name and message when the manager answered with one.
Result<UniqueFd> takeInhibitorLock(std::string_view what, std::string_view who,
                                   std::string_view why, std::string_view mode);

}  // namespace tarnwick
