// What the login manager tells of the locks others hold, and the lock of the person's own session:
// calls over a system-bus connection of their own, made seldom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// One inhibitor lock as org.freedesktop.login1.Manager.ListInhibitors lists it.
struct InhibitorEntry {
  /// The kinds it inhibits, joined by ":" ("sleep:handle-lid-switch").
  std::string what;
  std::string who;
  std::string why;
  /// "block" or "delay" (or "block-weak" on newer managers).
  std::string mode;
  std::uint32_t uid = 0;
  std::uint32_t pid = 0;

  friend bool operator==(const InhibitorEntry&, const InhibitorEntry&) = default;
};

/// The locks held now, over the system bus (DBUS_SYSTEM_BUS_ADDRESS when set). The error names the
/// step that failed.
Result<std::vector<InhibitorEntry>> listInhibitors();

/// Locks the caller's graphical session: the Lock of the session its user's Display property names,
/// as the desktop would lock before suspending. The error names the step that failed, and says so
/// when the user has no graphical session.
Result<void> lockOwnSession();

}  // namespace tarnwick
