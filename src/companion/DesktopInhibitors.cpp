// Choosing the desktop's row of inhibitor services and keeping exactly the inhibitors asked for.
#include "companion/DesktopInhibitors.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

constexpr std::array kFlags{kInhibitIdle, kInhibitSuspend};

// How long a refusal stands before the same ask is made again: a desktop that hangs costs the loop
// a call's timeout this seldom, not at every poll.
constexpr Seconds kAskAgainAfter = 60;

std::string_view kindName(std::uint32_t flag) {
  return flag == kInhibitIdle ? "idle" : "suspend";
}

}  // namespace

std::uint32_t desktopFlags(const AwakePolicy& policy) {
  std::uint32_t flags = 0;
  for (const AssertionType assertion : policy.assertions()) {
    if (assertion == AssertionType::preventUserIdleDisplaySleep) flags |= kInhibitIdle;
    if (assertion == AssertionType::preventUserIdleSystemSleep) flags |= kInhibitSuspend;
  }
  return flags;
}

DesktopInhibitors::DesktopInhibitors(SessionBusLink& bus, std::string appId, WriteLog log)
    : bus_(bus), appId_(std::move(appId)), log_(std::move(log)) {}

void DesktopInhibitors::note(const std::string& line) {
  if (line == lastNote_) return;
  lastNote_ = line;
  log_(line);
}

DesktopRow DesktopInhibitors::firstRow(DesktopBus& bus) {
  if (!bus.owner(DesktopService::gnomeSession).empty()) return DesktopRow::gnomeSession;
  if (!bus.owner(DesktopService::screenSaver).empty() ||
      !bus.owner(DesktopService::powerManagement).empty())
    return DesktopRow::freedesktop;
  if (!bus.owner(DesktopService::portal).empty() || bus.activatable(DesktopService::portal))
    return DesktopRow::portal;
  return DesktopRow::none;
}

std::optional<DesktopService> DesktopInhibitors::serviceFor(DesktopBus& bus, DesktopRow row,
                                                            std::uint32_t flag) {
  switch (row) {
    case DesktopRow::none:
      return std::nullopt;
    case DesktopRow::gnomeSession:
      return DesktopService::gnomeSession;
    case DesktopRow::portal:
      return DesktopService::portal;
    case DesktopRow::freedesktop: {
      const DesktopService service =
          flag == kInhibitIdle ? DesktopService::screenSaver : DesktopService::powerManagement;
      if (bus.owner(service).empty()) return std::nullopt;
      return service;
    }
  }
  return std::nullopt;
}

std::optional<std::string> DesktopInhibitors::take(DesktopBus& bus, DesktopRow row,
                                                   DesktopService service, std::uint32_t flag) {
  Result<DesktopInhibitor> taken = bus.inhibit(service, flag, appId_, reason_);
  if (!taken) return taken.error().message();
  if (service == DesktopService::gnomeSession) {
    // The session answers with a cookie even where it keeps nothing from happening; only its own
    // word that the kind is inhibited counts.
    const Result<bool> inhibited = bus.isInhibited(flag);
    if (!inhibited || !*inhibited) {
      (void)bus.release(*taken);
      return inhibited ? "the GNOME session took the " + std::string(kindName(flag)) +
                             " inhibitor but does not keep it in force"
                       : inhibited.error().message();
    }
  }
  held_.push_back({flag, row, std::move(*taken)});
  return std::nullopt;
}

void DesktopInhibitors::holdExactly(std::uint32_t flags, const std::string& reason, Instant now) {
  if (flags != wanted_) refusedAt_.reset();
  wanted_ = flags;
  reason_ = reason;
  lastNow_ = now;
  if (flags != 0 && !bus_.open()) return;
  if (!bus_.current()) return;
  const Result<std::vector<OwnerChange>> news = bus_.read();
  if (!news) {
    // Every inhibitor ended with the connection: nothing to release.
    held_.clear();
    return;
  }
  if (forget(*news)) refusedAt_.reset();

  DesktopBus& bus = *bus_.current();
  const DesktopHold before = hold();
  const DesktopRow row = flags == 0 ? DesktopRow::none : firstRow(bus);
  const Seconds sinceRefusal = refusedAt_ ? secondsBetween(now, *refusedAt_) : kAskAgainAfter;
  const bool asking = sinceRefusal < 0 || sinceRefusal >= kAskAgainAfter;
  std::optional<std::string> refused;
  for (const std::uint32_t flag : kFlags) {
    if (!asking || (flags & flag) == 0) continue;
    const bool there = std::ranges::any_of(
        held_, [&](const Held& held) { return held.flag == flag && held.row == row; });
    if (there) continue;
    if (const std::optional<DesktopService> service = serviceFor(bus, row, flag))
      if (std::optional<std::string> refusal = take(bus, row, *service, flag); refusal && !refused)
        refused = std::move(refusal);
  }
  std::erase_if(held_, [&](const Held& held) {
    if ((flags & held.flag) != 0 && held.row == row) return false;
    if (const Result<void> released = bus.release(held.inhibitor); !released)
      note(failureLine("could not release a desktop inhibitor", released.error().message()));
    return true;
  });

  if (refused && refused != refusal_)
    note(failureLine("the desktop refused an inhibitor", *refused));
  if (flags == 0 || asking) {
    refusedAt_ = refused ? std::optional<Instant>(now) : std::nullopt;
    refusal_ = std::move(refused);
  }
  if (const DesktopHold after = hold();
      after.kinds != before.kinds || after.holder != before.holder) {
    std::string kinds;
    for (const std::string& kind : after.kinds) kinds += " " + kind;
    log_(after.kinds.empty() ? std::string("desktop inhibitors released")
                             : after.holder + " inhibits" + kinds);
  }
}

bool DesktopInhibitors::forget(const std::vector<OwnerChange>& changes) {
  for (const OwnerChange& change : changes) {
    if (change.oldOwner.empty()) continue;
    // Its inhibitors ended with it: nothing to release.
    if (std::erase_if(
            held_, [&](const Held& held) { return held.inhibitor.holder == change.oldOwner; }) != 0)
      log_(std::string(busName(change.service)) + " left the bus, and its inhibitors with it");
  }
  return !changes.empty();
}

void DesktopInhibitors::serve() {
  if (!bus_.current()) return;
  const Result<std::vector<OwnerChange>> news = bus_.read();
  if (!news) {
    // Every inhibitor ended with the connection: the ones asked for are taken over a new one.
    held_.clear();
  } else if (forget(*news)) {
    refusedAt_.reset();
  } else {
    return;
  }
  if (wanted_ != 0) holdExactly(wanted_, reason_, lastNow_);
}

DesktopHold DesktopInhibitors::hold() const {
  DesktopHold hold{.kinds = {}, .holder = {}, .refusal = refusal_};
  bool screenSaver = false;
  bool powerManager = false;
  for (const std::uint32_t flag : kFlags) {
    for (const Held& held : held_) {
      if (held.flag != flag) continue;
      hold.kinds.emplace_back(kindName(flag));
      switch (held.inhibitor.service) {
        case DesktopService::gnomeSession:
          hold.holder = "the GNOME session";
          break;
        case DesktopService::portal:
          hold.holder = "the desktop portal";
          break;
        case DesktopService::screenSaver:
          screenSaver = true;
          break;
        case DesktopService::powerManagement:
          powerManager = true;
          break;
      }
      break;
    }
  }
  if (screenSaver || powerManager)
    hold.holder = screenSaver && powerManager ? "the desktop's screen saver and power manager"
                  : screenSaver               ? "the desktop's screen saver"
                                              : "the desktop's power manager";
  return hold;
}

}  // namespace tarnwick
