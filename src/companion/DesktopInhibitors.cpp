// Choosing the desktop's row of inhibitor services and keeping exactly the inhibitors asked for.
#include "companion/DesktopInhibitors.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// holdExactly asks, and hold() lists, in this order, so idle comes before suspend whatever the
// order of held_.
constexpr std::array kFlags{kInhibitIdle, kInhibitSuspend};

// How long a refusal stands before the same ask is made again: a desktop that hangs costs the loop
// a call's timeout this seldom, not at every poll.
constexpr Seconds kAskAgainAfter = 60;
// The first pause between asks after a watched name changed hands; it doubles while the name keeps
// changing hands, up to kAskAgainAfter.
constexpr Seconds kFirstOwnerPause = 1;

// Expects a single flag, not a mask: anything other than exactly kInhibitIdle is named "suspend".
std::string_view kindName(std::uint32_t flag) {
  return flag == kInhibitIdle ? "idle" : "suspend";
}

}  // namespace

// A policy with both assertions gives both bits. One with neither gives 0, which makes holdExactly
// release everything.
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

// Drops a line equal to the last one noted, so a failure that repeats at each poll is logged once.
// Lines sent straight to log_ do not count as the last one.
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

void DesktopInhibitors::holdExactly(std::uint32_t flags, const std::string& reason, Instant now) {
  if (flags != wanted_) nextAsk_.reset();
  if (flags == 0) refusal_.reset();
  wanted_ = flags;
  reason_ = reason;
  lastNow_ = now;
  if (flags != 0 && !bus_.open()) return;
  if (!bus_.current()) return;
  turn(false);
}

void DesktopInhibitors::serve(Instant now) {
  lastNow_ = now;
  if (!bus_.current()) return;
  turn(true);
}

void DesktopInhibitors::turn(bool newsOnly) {
  // A stand-in bus answers between two reads: a few rounds take a call and the check it leads
  // to. A real one answers later, through the loop's next serve().
  constexpr int kRounds = 4;
  const DesktopHold before = hold();
  const std::optional<Instant> due = askDue();
  bool act = !newsOnly || (due && !(secondsBetween(*due, lastNow_) > 0));
  for (int round = 0; round < kRounds; ++round) {
    Result<BusNews> news = bus_.read();
    if (!news) {
      // Every inhibitor and every call ended with the connection: the ones asked for are asked
      // for again over a new one.
      held_.clear();
      asks_.clear();
      if (wanted_ == 0 || !bus_.open()) break;
      act = true;
      continue;
    }
    if (news->owners.empty() && news->answers.empty() && !act) break;
    act = false;
    if (forget(news->owners)) ownerChanged();
    for (const DesktopAnswer& answer : news->answers) answered(answer);
    ask();
    settle();
  }
  if (const DesktopHold after = hold();
      after.kinds != before.kinds || after.holder != before.holder) {
    std::string kinds;
    for (const std::string& kind : after.kinds) kinds += " " + kind;
    log_(after.kinds.empty() ? std::string("desktop inhibitors released")
                             : after.holder + " inhibits" + kinds);
  }
}

bool DesktopInhibitors::ask() {
  DesktopBus* bus = bus_.current();
  if (!bus || wanted_ == 0 || (nextAsk_ && lastNow_ < *nextAsk_)) return false;
  const DesktopRow row = firstRow(*bus);
  // A round of asks begins when none is out.
  if (asks_.empty()) roundRefused_ = false;
  bool sent = false;
  for (const std::uint32_t flag : kFlags) {
    if ((wanted_ & flag) == 0) continue;
    const auto here = [&](const auto& item) { return item.flag == flag && item.row == row; };
    if (std::ranges::any_of(held_, here) || std::ranges::any_of(asks_, here)) continue;
    const std::optional<DesktopService> service = serviceFor(*bus, row, flag);
    if (!service) continue;
    const std::uint32_t tag = nextTag_++;
    if (const Result<void> asked = bus->inhibit(*service, flag, appId_, reason_, tag); !asked) {
      refuse(asked.error().message());
      break;
    }
    asks_.push_back({tag, flag, row, *service, std::nullopt});
    sent = true;
  }
  // The ask a name changing hands called for is made; a next change waits for the back-off.
  if (std::exchange(ownerAskDue_, false) && sent) {
    lastOwnerAsk_ = lastNow_;
    ownerPause_ = ownerBackoff_;
    ownerBackoff_ = std::min(ownerBackoff_ * 2, kAskAgainAfter);
  }
  return sent;
}

void DesktopInhibitors::answered(const DesktopAnswer& answer) {
  const auto found =
      std::ranges::find_if(asks_, [&](const Ask& out) { return out.tag == answer.tag; });
  if (found == asks_.end()) return;
  Ask out = std::move(*found);
  asks_.erase(found);
  DesktopBus* bus = bus_.current();
  if (!bus) return;
  const bool wanted = (wanted_ & out.flag) != 0 && firstRow(*bus) == out.row;
  const auto letGo = [&](const DesktopInhibitor& inhibitor) {
    if (const Result<void> released = bus->release(inhibitor); !released)
      note(failureLine("could not release a desktop inhibitor", released.error().message()));
  };
  if (out.took) {
    // The session answers with a cookie even where it keeps nothing from happening; only its own
    // word that the kind is inhibited counts.
    if (!answer.inhibited || !*answer.inhibited) {
      letGo(*out.took);
      refuse(answer.inhibited ? "the GNOME session took the " + std::string(kindName(out.flag)) +
                                    " inhibitor but does not keep it in force"
                              : answer.error);
    } else if (!wanted) {
      letGo(*out.took);
    } else {
      held_.push_back({out.flag, out.row, std::move(*out.took)});
    }
  } else if (!answer.inhibitor) {
    refuse(answer.error);
  } else if (!wanted) {
    letGo(*answer.inhibitor);
  } else if (out.service == DesktopService::gnomeSession) {
    out.took = *answer.inhibitor;
    out.tag = nextTag_++;
    if (const Result<void> asked = bus->isInhibited(out.flag, out.tag); !asked) {
      letGo(*out.took);
      refuse(asked.error().message());
    } else {
      asks_.push_back(std::move(out));
    }
  } else {
    held_.push_back({out.flag, out.row, *answer.inhibitor});
  }
  // A round of asks answered without a refusal leaves none in force.
  if (asks_.empty() && !roundRefused_) refusal_.reset();
}

void DesktopInhibitors::settle() {
  DesktopBus* bus = bus_.current();
  if (!bus) return;
  const DesktopRow row = wanted_ == 0 ? DesktopRow::none : firstRow(*bus);
  std::erase_if(held_, [&](const Held& held) {
    if ((wanted_ & held.flag) == 0) return release(*bus, held), true;
    if (held.row == row) return false;
    // Taken over by the new row's inhibitor once it is there, or refused; kept meanwhile, and
    // while the ask there waits for its turn.
    if (ownerAskDue_ || std::ranges::any_of(asks_, [&](const Ask& out) {
          return out.flag == held.flag && out.row == row;
        }))
      return false;
    return release(*bus, held), true;
  });
}

void DesktopInhibitors::release(DesktopBus& bus, const Held& held) {
  if (const Result<void> released = bus.release(held.inhibitor); !released)
    note(failureLine("could not release a desktop inhibitor", released.error().message()));
}

void DesktopInhibitors::refuse(const std::string& why) {
  nextAsk_ = lastNow_ + kAskAgainAfter;
  // The round's first refusal is the one shown.
  if (std::exchange(roundRefused_, true)) return;
  if (why != refusal_) note(failureLine("the desktop refused an inhibitor", why));
  refusal_ = why;
}

void DesktopInhibitors::ownerChanged() {
  // A name that has kept still a while starts its back-off afresh.
  if (!lastOwnerChange_ || secondsBetween(lastNow_, *lastOwnerChange_) >= kAskAgainAfter) {
    ownerBackoff_ = kFirstOwnerPause;
    lastOwnerAsk_.reset();
  }
  lastOwnerChange_ = lastNow_;
  Instant due = lastNow_;
  if (lastOwnerAsk_ && secondsBetween(*lastOwnerAsk_ + ownerPause_, due) > 0)
    due = *lastOwnerAsk_ + ownerPause_;
  nextAsk_ = due;
  ownerAskDue_ = true;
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
  // Anyone may own the GNOME session's name: an owner that is not known to be the session manager
  // is shown as what it says.
  if (hold.holder == "the GNOME session" && bus_.current() &&
      !bus_.current()->genuine(DesktopService::gnomeSession))
    hold.holder += " (as the session manager reports)";
  if (screenSaver || powerManager)
    hold.holder = screenSaver && powerManager ? "the desktop's screen saver and power manager"
                  : screenSaver               ? "the desktop's screen saver"
                                              : "the desktop's power manager";
  return hold;
}

}  // namespace tarnwick
