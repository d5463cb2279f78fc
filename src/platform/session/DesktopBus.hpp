// The desktop on the session bus: the inhibitors of GNOME's session manager, the freedesktop
// screen saver and power-management interfaces and the desktop portal, with the owners of their
// names; and the desktop's notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

/// A notification for the desktop's notification server (org.freedesktop.Notifications).
struct Notification {
  /// The program's name, as the server shows it.
  std::string appName;
  /// The notification this one replaces, as the server numbered it; 0 for a new one.
  std::uint32_t replacesId = 0;
  /// An icon's name or file URI; empty for none.
  std::string appIcon;
  std::string summary;
  std::string body;
  /// The program's desktop entry (the "desktop-entry" hint); empty for none.
  std::string desktopEntry;
};

/// The server's answer to a notification sent: the id it gave it, or why it did not show it.
struct NotificationReply {
  /// The tag notify() was given.
  std::uint32_t tag = 0;
  /// The server's id for the notification, 0 when it failed.
  std::uint32_t id = 0;
  /// Why it failed; empty when it did not.
  std::string error;
};

/// The answer to an Inhibit or IsInhibited sent without waiting, carrying the tag it was sent with.
struct DesktopAnswer {
  std::uint32_t tag = 0;
  /// Inhibit's: the inhibitor handed out.
  std::optional<DesktopInhibitor> inhibitor;
  /// IsInhibited's: the session's word.
  std::optional<bool> inhibited;
  /// Why the call failed (the service's error, no answer in time); empty when it did not.
  std::string error;
};

/// What the bus brought in since the last look.
struct BusNews {
  /// The owner changes of the watched names.
  std::vector<OwnerChange> owners;
  /// The answers to notifications sent.
  std::vector<NotificationReply> notified;
  /// The answers to inhibitor calls.
  std::vector<DesktopAnswer> answers;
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
  /// Whether the owner of `service`'s name is known to run that service's own program: for the
  /// GNOME session, its process runs the session manager's executable, in this process's mount
  /// namespace. False until the bus has said which process owns the name, and for the others.
  virtual bool genuine(DesktopService service) = 0;
  /// Asks `service` for an inhibitor without waiting: the answer comes through process(), carrying
  /// `tag`. `flags` (kInhibitIdle, kInhibitSuspend) go to the GNOME session and the portal; the
  /// screen saver and the power manager inhibit one thing each. An error when it could not be sent.
  virtual Result<void> inhibit(DesktopService service, std::uint32_t flags, std::string_view appId,
                               std::string_view reason, std::uint32_t tag) = 0;
  /// Lets `inhibitor` go without waiting for, or reading, the answer.
  virtual Result<void> release(const DesktopInhibitor& inhibitor) = 0;
  /// Sends the GNOME session's IsInhibited(flags), whether an inhibitor of those flags is in
  /// force, without waiting: the answer comes through process(), carrying `tag`.
  virtual Result<void> isInhibited(std::uint32_t flags, std::uint32_t tag) = 0;

  /// Sends `notification`, never to expire on a timer, without waiting for the answer: that comes
  /// through process(), carrying `tag`. An error when it could not be sent at all.
  virtual Result<void> notify(const Notification& notification, std::uint32_t tag) = 0;

  /// The descriptor to poll, with the events it waits for.
  virtual int fd() = 0;
  virtual short events() = 0;
  /// Reads and handles whatever the bus sent, without waiting: the owner changes of the watched
  /// names and the answers to notifications and inhibitor calls among it. An error when the
  /// connection has ended.
  virtual Result<BusNews> process() = 0;
};

/// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else the runtime directory's bus) and
/// starts watching the services' names.
Result<std::unique_ptr<DesktopBus>> connectSessionBus();

}  // namespace tarnwick
