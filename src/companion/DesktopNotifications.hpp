// The desktop's notifications, as the service sends them: one at a time per kind of news, each
// replacing the one before it of its kind, over the session-bus connection shared with the
// desktop's inhibitors.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "companion/SessionBusLink.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/session/DesktopBus.hpp"

namespace tarnwick {

class DesktopNotifications {
 public:
  /// Sends over `bus` (which outlives this) and takes the server's answers from it; `appName` and
  /// `desktopEntry` name the program to the notification server; `log` writes a line.
  DesktopNotifications(SessionBusLink& bus, std::string appName, std::string desktopEntry,
                       WriteLog log);
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  /// Sends `notice` without waiting, replacing the last notification of its kind the server
  /// numbered; opens the connection when there is none. Without a session bus nothing is sent; a
  /// failure is logged once per distinct text.
  void show(const Notice& notice);

 private:
  /// Takes the server's answer to a notification sent: its id, or why it was not shown.
  void replied(const NotificationReply& reply);
  void failed(const std::string& why);

  SessionBusLink& bus_;
  std::string appName_;
  std::string desktopEntry_;
  WriteLog log_;
  /// The server's id of the last notification of each kind; 0 for none yet.
  std::array<std::uint32_t, kNoticeKinds> ids_{};
  /// The failures logged, so that each is logged once.
  std::set<std::string> logged_;
};

}  // namespace tarnwick
