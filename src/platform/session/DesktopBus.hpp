// The desktop's inhibitors on the session bus: GNOME's session manager, the freedesktop screen
// saver and power-management interfaces and the desktop portal, with the owners of their names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// A session-bus service that hands out inhibitors.
enum class DesktopService { gnomeSession, screenSaver, powerManagement, portal };

/// The well-known bus name of `service`.
std::string_view busName(DesktopService service);

/// What GNOME's session manager and the portal are asked to keep from happening.
inline constexpr std::uint32_t kInhibitSuspend = 4;
inline constexpr std::uint32_t kInhibitIdle = 8;

/// An inhibitor handed out: by which service, the unique bus name that holds it, and its token
/// (the cookie, or the portal's request path).
struct DesktopInhibitor {
  DesktopService service;
  std::string holder;
  std::uint32_t cookie = 0;
  std::string request;
};

/// A watched name changed hands; an empty owner is none.
struct OwnerChange {
  DesktopService service;
  std::string oldOwner;
  std::string newOwner;
};

/// A connection to the session bus that watches the services' names. Every inhibitor it takes
/// ends with the connection, whichever way the process ends.
class DesktopBus {
 public:
  virtual ~DesktopBus() = default;

  /// The unique name that owns `service`'s name now, empty when none.
  virtual std::string owner(DesktopService service) = 0;
  /// Whether the bus starts `service` on demand.
  virtual bool activatable(DesktopService service) = 0;
  /// Asks `service` for an inhibitor. `flags` (kInhibitIdle, kInhibitSuspend) go to the GNOME
  /// session and the portal; the screen saver and the power manager inhibit one thing each.
  virtual Result<DesktopInhibitor> inhibit(DesktopService service, std::uint32_t flags,
                                           std::string_view appId, std::string_view reason) = 0;
  virtual Result<void> release(const DesktopInhibitor& inhibitor) = 0;
  /// The GNOME session's IsInhibited(flags): whether an inhibitor of those flags is in force.
  virtual Result<bool> isInhibited(std::uint32_t flags) = 0;

  /// The descriptor to poll, with the events it waits for.
  virtual int fd() = 0;
  virtual short events() = 0;
  /// Reads and handles whatever the bus sent, without waiting: the owner changes of the watched
  /// names among it. An error when the connection has ended.
  virtual Result<std::vector<OwnerChange>> process() = 0;
};

/// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else the runtime directory's bus) and
/// starts watching the services' names.
Result<std::unique_ptr<DesktopBus>> connectSessionBus();

}  // namespace tarnwick
