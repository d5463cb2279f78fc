// Sending the service's notifications and keeping the server's ids, one per kind of news.
#include "companion/DesktopNotifications.hpp"

#include <utility>

#include "companion/client/CompanionTexts.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// Past this many distinct failures logged, the oldest texts are not remembered: a server that
// fails with ever-new texts costs a bounded amount of memory.
constexpr std::size_t kFailuresRemembered = 16;

// The icon of the tray indicator's package; a server without it shows none.
constexpr const char* kAppIcon = "orvu.tarnwick.indicator";

}  // namespace

DesktopNotifications::DesktopNotifications(SessionBusLink& bus, std::string appName,
                                           std::string desktopEntry, WriteLog log)
    : bus_(bus),
      appName_(std::move(appName)),
      desktopEntry_(std::move(desktopEntry)),
      log_(std::move(log)) {
  bus_.onNotified([this](const NotificationReply& reply) { replied(reply); });
}

void DesktopNotifications::show(const Notice& notice) {
  DesktopBus* bus = bus_.open();
  if (!bus) return;
  const auto kind = static_cast<std::uint32_t>(notice.kind);
  const Result<void> sent = bus->notify(Notification{.appName = appName_,
                                                     .replacesId = ids_.at(kind),
                                                     .appIcon = kAppIcon,
                                                     .summary = notice.summary,
                                                     .body = escapedMarkup(notice.body),
                                                     .desktopEntry = desktopEntry_},
                                        kind);
  if (!sent) failed(sent.error().message());
}

void DesktopNotifications::replied(const NotificationReply& reply) {
  if (!reply.error.empty()) return failed(reply.error);
  if (reply.tag < ids_.size()) ids_[reply.tag] = reply.id;
}

void DesktopNotifications::failed(const std::string& why) {
  if (logged_.contains(why)) return;
  if (logged_.size() >= kFailuresRemembered) logged_.clear();
  logged_.insert(why);
  log_(failureLine("a notification was not shown", why));
}

}  // namespace tarnwick
