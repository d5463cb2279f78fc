// A real desktop without a screen, for tests of what a person sees of the programs: an X server
// (Xvfb) of its own, a private session bus, a status tray (xfce4-panel's systray plugin, the
// StatusNotifierWatcher and its host, with the xfconf settings daemon it reads) and a notification
// server (dunst) that logs every notification it shows.
//
// Use:
//   if (const std::string why = DesktopSession::unavailable(); !why.empty()) GTEST_SKIP() << why;
//   DesktopSession desktop;
//   ASSERT_TRUE(desktop.up()) << desktop.startError();
//   std::vector<std::string> argv = desktop.environment();   // "/usr/bin/env", "DISPLAY=…", …
//   argv.insert(argv.end(), {"QT_QPA_PLATFORM=xcb", PROGRAM});
//   ChildProcess program(argv, folder);                      // after the session: ends first
//   const std::optional<TrayItem> item = desktop.waitForItem();
//   const std::vector<MenuEntry> entries = desktop.menu(*item);
//   desktop.clickMenuEntry(*item, findMenuEntry(entries, "Quit")->id);
//   desktop.waitForNotification([](const ShownNotification& n) { return n.appName == "x"; });
//
// Qt registers its item as ":1.N/StatusNotifierItem" with its menu at "/MenuBar", numbers the
// menu's entries from the last one up, and sends "&Quit" as "_Quit": find entries by label.
//
// While the object lives, DISPLAY and DBUS_SESSION_BUS_ADDRESS of the test process name its server
// and bus (both restored afterwards), so a ChildProcess started meanwhile runs in the session; its
// folders (HOME, XDG_*) come from environment(). The destructor stops every program it started and
// the ones they started (the panel's plugin process, the bus's settings daemon), and the X server
// last, which ends any X client left.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/PrivateBus.hpp"
#include "support/TestSupport.hpp"

struct sd_bus;

namespace tarnwick::testing {

/// A call on the session bus that failed: the method and the bus's error name and message.
class BusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One notification as the notification server showed it; a replacement shows again, with the
/// same id.
struct ShownNotification {
  std::uint32_t id = 0;
  std::string appName;
  std::string summary;
  std::string body;
  std::string urgency;  // "LOW", "NORMAL" or "CRITICAL"
};

/// Where a status notifier item answers: the registered string split into bus name and path.
struct TrayItem {
  std::string service;
  std::string path;
};

/// One entry of an item's menu (com.canonical.dbusmenu), with the defaults the protocol gives
/// properties the program left out. The top-level entries have parent 0.
struct MenuEntry {
  std::int32_t id = 0;
  std::int32_t parent = 0;
  std::string label;  // as sent: a mnemonic shows as "_" before its letter
  std::string type;   // "standard" or "separator"
  bool enabled = true;
  bool visible = true;
  std::string toggleType;         // "", "checkmark" or "radio"
  std::int32_t toggleState = -1;  // 0 off, 1 on, -1 neither
  bool hasSubmenu = false;        // children-display "submenu"
};

/// One picture of an icon property (IconPixmap, AttentionIconPixmap): ARGB32 in network order.
struct IconPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;
};

/// An item's ToolTip property.
struct ToolTip {
  std::string iconName;
  std::string title;
  std::string text;
};

/// The first entry of `entries` labelled `label` (exactly as sent), or nothing.
std::optional<MenuEntry> findMenuEntry(const std::vector<MenuEntry>& entries,
                                       const std::string& label);

class DesktopSession {
 public:
  /// Why the session cannot run on this machine (a program that is not installed, with its Debian
  /// package), or empty when it can: a test skips with this reason.
  static std::string unavailable();

  /// Starts the X server, the bus, the panel and the notification server, each waited for; up()
  /// says whether all came up, startError() why not.
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  bool up() const { return up_; }
  /// The step that failed and the standard error of the programs started so far.
  std::string startError() const;

  /// The X display (":N") and the session bus's address, as the test process's DISPLAY and
  /// DBUS_SESSION_BUS_ADDRESS name them meanwhile.
  const std::string& display() const { return display_; }
  const std::string& busAddress() const;
  /// The session's own folder: home/, config/, cache/, data/, state/ and run/ (XDG_RUNTIME_DIR,
  /// 0700).
  const TempDir& folder() const { return folder_; }
  /// "/usr/bin/env" and the session's variables (DISPLAY, the bus, HOME and the XDG folders under
  /// folder(), no accessibility bus): the start of a command line that runs a program as the
  /// session's own. A variable appended after these takes their place.
  std::vector<std::string> environment() const;

  // The notification server (dunst, org.freedesktop.Notifications).

  /// The notifications shown so far, oldest first.
  std::vector<ShownNotification> notifications() const;
  /// Waits until a notification that `matches` has been shown; the first such one, or nothing when
  /// the deadline passed first.
  std::optional<ShownNotification> waitForNotification(
      const std::function<bool(const ShownNotification&)>& matches,
      std::chrono::seconds deadline = std::chrono::seconds(10)) const;
  /// Sends Notify (no icon, actions or hints, the server's timeout) as a client would; the id the
  /// server gave. Throws BusError.
  std::uint32_t notify(const std::string& appName, std::uint32_t replacesId,
                       const std::string& summary, const std::string& body);

  // The status tray (org.kde.StatusNotifierWatcher). Calls throw BusError when the bus or the item
  // answers with an error.

  /// The watcher's RegisteredStatusNotifierItems, as registered (Qt: ":1.N/StatusNotifierItem").
  std::vector<std::string> registeredItems();
  /// The watcher's IsStatusNotifierHostRegistered.
  bool hostRegistered();
  /// Waits until an item is registered; the first, or nothing when the deadline passed first.
  std::optional<TrayItem> waitForItem(std::chrono::seconds deadline = std::chrono::seconds(20));
  /// A registered string as bus name and path: "service/path", or a bare name served at
  /// /StatusNotifierItem.
  static TrayItem itemAddress(const std::string& registered);

  /// A property of org.kde.StatusNotifierItem of a basic type (Id, Title, Status, IconName,
  /// Category, Menu, WindowId, ItemIsMenu…), as text: booleans "true" or "false", numbers in
  /// decimal.
  std::string itemProperty(const TrayItem& item, const std::string& name);
  std::vector<IconPixmap> itemPixmaps(const TrayItem& item, const std::string& name = "IconPixmap");
  ToolTip itemToolTip(const TrayItem& item);
  /// Calls one of the item's methods that take a position: Activate (a left click),
  /// SecondaryActivate (a middle click) or ContextMenu.
  void callItem(const TrayItem& item, const std::string& method, int x = 0, int y = 0);

  /// The item's whole menu (GetLayout(0, -1, []) at its Menu path), parents before their children.
  std::vector<MenuEntry> menu(const TrayItem& item);
  /// Clicks entry `id`: Event(id, "clicked", <int32 0>, 0).
  void clickMenuEntry(const TrayItem& item, std::int32_t id);
  /// Tells the program the menu (0) or a submenu is about to show: AboutToShow(id); whether the
  /// program says the layout changed.
  bool menuAboutToShow(const TrayItem& item, std::int32_t id);

  /// Ends the panel and its status tray, the watcher with them, then starts them again and waits
  /// for the new host, as when a person's panel restarts; whether it came back.
  bool restartPanel();

  /// The unique name that owns `name` on the bus, or empty.
  std::string nameOwner(const std::string& name);

  static constexpr std::chrono::seconds kStartup{20};

 private:
  bool start();
  bool startServer();
  bool startBus();
  bool startPanel();
  bool startNotifications();
  std::string menuPath(const TrayItem& item);
  std::string notificationLog() const { return folder_ / "notifications.log"; }

  TempDir folder_;
  std::string display_;
  std::optional<std::string> previousDisplay_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<PrivateDaemon> bus_;
  sd_bus* connection_ = nullptr;
  std::unique_ptr<ChildProcess> panel_;
  std::unique_ptr<ChildProcess> notifications_;
  /// Started by the bus or the panel, not by this object: stopped by their ids at the end.
  std::vector<pid_t> descendants_;
  /// The process of the panel's status tray, which owns the watcher's name.
  pid_t tray_ = 0;
  std::string failure_;
  bool up_ = false;
};

}  // namespace tarnwick::testing
