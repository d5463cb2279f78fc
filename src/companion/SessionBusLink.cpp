// Opening, reading and reopening the shared session-bus connection.
#include "companion/SessionBusLink.hpp"

#include <utility>

#include "platform/log/LogText.hpp"

namespace tarnwick {

// Holds one lazily opened bus connection: open() makes it, read() drains it and drops it on
// failure, and watch() gives what to poll in between. A dropped connection leaves bus_ empty,
// which is the state from which open() connects again.
SessionBusLink::SessionBusLink(ConnectDesktop connect, WriteLog log)
    : connect_(std::move(connect)), log_(std::move(log)) {}

void SessionBusLink::note(const std::string& line) {
  // Only the line before is compared, so a failure repeated at every open() is logged once, but
  // logged again after a different note.
  if (line == lastNote_) return;
  lastNote_ = line;
  log_(line);
}

DesktopBus* SessionBusLink::open() {
  if (bus_) return bus_.get();
  Result<std::unique_ptr<DesktopBus>> connected = connect_();
  if (!connected) {
    note(failureLine("no session bus, the system's inhibitors alone and no notifications",
                     connected.error().message()));
    return nullptr;
  }
  bus_ = std::move(*connected);
  return bus_.get();
}

Result<BusNews> SessionBusLink::read() {
  if (!bus_) return BusNews{};
  Result<BusNews> news = bus_->process();
  if (!news) {
    note(failureLine("the session bus connection ended, with the desktop inhibitors",
                     news.error().message()));
    bus_.reset();
    return news.error();
  }
  // Replies go to the callback and are then cleared, so the caller gets only the rest of the news
  // and cannot handle a reply twice.
  if (notified_)
    for (const NotificationReply& reply : news->notified) notified_(reply);
  news->notified.clear();
  return news;
}

std::optional<pollfd> SessionBusLink::watch() const {
  if (!bus_) return std::nullopt;
  return pollfd{bus_->fd(), bus_->events(), 0};
}

}  // namespace tarnwick
