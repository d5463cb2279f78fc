// The desktop's notifications, as the service sends them: one at a time per kind of news, each
// replacing the one before it of its kind, over the session-bus connection the desktop's
// inhibitors hold.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "companion/client/CompanionTexts.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/session/DesktopBus.hpp"

namespace tarnwick {

/// The session bus to send on: the connection in use, or nothing when there is no session bus.
using SessionBusConnection = std::function<DesktopBus*()>;

class DesktopNotifications {
 public:
  /// `appName` and `desktopEntry` name the program to the notification server; `log` writes a
  /// line.
  DesktopNotifications(SessionBusConnection connection, std::string appName,
                       std::string desktopEntry, WriteLog log);

  /// Sends `notice` without waiting, replacing the last notification of its kind the server
  /// numbered. Without a session bus nothing is sent; a failure is logged once per distinct text.
  void show(const Notice& notice);
  /// Takes the server's answer to a notification sent: its id, or why it was not shown.
  void replied(const NotificationReply& reply);

 private:
  void failed(const std::string& why);

  SessionBusConnection connection_;
  std::string appName_;
  std::string desktopEntry_;
  WriteLog log_;
  /// The server's id of the last notification of each kind; 0 for none yet.
  std::array<std::uint32_t, kNoticeKinds> ids_{};
  /// The failures logged, so that each is logged once.
  std::set<std::string> logged_;
};

}  // namespace tarnwick
