// The one session-bus connection the desktop's inhibitors and notifications share: opened when
// first needed, read in one place, and opened anew after the bus ends it.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd/Result.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/session/DesktopBus.hpp"

namespace tarnwick {

/// Opens the session-bus connection; an error when there is no session bus.
using ConnectDesktop = std::function<Result<std::unique_ptr<DesktopBus>>()>;

/// Owns the connection while the service runs, so that what is taken over it ends with it.
class SessionBusLink {
 public:
  /// `connect` opens a connection; `log` writes a line.
  SessionBusLink(ConnectDesktop connect, WriteLog log);

  /// The connection, opened when there is none; nothing when there is no session bus (noted once
  /// while it stays so).
  DesktopBus* open();
  /// The connection while there is one; never opens one.
  DesktopBus* current() const { return bus_.get(); }
  /// Called with each answer to a notification as read() brings it in.
  void onNotified(std::function<void(const NotificationReply&)> notified) {
    notified_ = std::move(notified);
  }

  /// Reads what the bus sent, without waiting, and passes the notifications' answers on. The
  /// owner changes of the watched names and the answers to inhibitor calls; none when there is no
  /// connection. When the connection
  /// has ended, it is dropped (noted) with everything taken over it and the error returned; the
  /// next open() connects anew.
  Result<BusNews> read();
  /// The connection's descriptor and events to poll for, while there is one.
  std::optional<pollfd> watch() const;

 private:
  void note(const std::string& line);

  ConnectDesktop connect_;
  WriteLog log_;
  std::unique_ptr<DesktopBus> bus_;
  std::function<void(const NotificationReply&)> notified_;
  std::string lastNote_;
};

}  // namespace tarnwick
