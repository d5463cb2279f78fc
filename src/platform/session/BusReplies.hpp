// What the companion reads out of the session bus's messages: the answers to its inhibitor and
// notification calls, the owner changes of the names it watches and the bus's word on a name's
// process. Whoever owns a name may answer anything; a reader takes exactly the expected form and
// turns every other into an error or nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/session/DesktopBus.hpp"

struct sd_bus_message;

namespace tarnwick {

/// The answer to Inhibit of `service` (a cookie, or the portal's request path), its holder the
/// answer's sender; the error the service answered with, or that the answer is not of that form.
DesktopAnswer readInhibitAnswer(sd_bus_message* reply, DesktopService service, std::uint32_t tag);
/// The answer to the GNOME session's IsInhibited: one boolean.
DesktopAnswer readIsInhibitedAnswer(sd_bus_message* reply, std::uint32_t tag);
/// The answer to Notify: a server's id other than 0.
NotificationReply readNotifyAnswer(sd_bus_message* reply, std::uint32_t tag);
/// A NameOwnerChanged signal of one of the watched names; nothing for any other.
std::optional<OwnerChange> readOwnerChange(sd_bus_message* signal);
/// The bus's answer to GetConnectionUnixProcessID: a process id above 0.
std::optional<pid_t> readProcessId(sd_bus_message* reply);
/// The bus's answer to ListActivatableNames: the watched services among the names.
std::vector<DesktopService> readActivatable(sd_bus_message* reply);

/// Whether a process whose /proc/<pid>/exe reads `executable` runs GNOME's session manager: a
/// "gnome-session-binary" under /usr, not deleted since it started.
bool isSessionManagerExecutable(std::string_view executable);

}  // namespace tarnwick
