// The desktop's own idle inhibitors on the session bus, held on the first of its services that is
// there: the GNOME session, else the screen saver and the power manager, else the portal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/SessionBusLink.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/AwakePolicy.hpp"
#include "core/base/Time.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/session/DesktopBus.hpp"

namespace tarnwick {

/// The desktop inhibitors that carry `policy`'s assertions: kInhibitIdle keeps the display from
/// blanking, kInhibitSuspend keeps the system from suspending on idle. Sleep at all is the login
/// manager's, and a disk has none.
std::uint32_t desktopFlags(const AwakePolicy& policy);

/// Which services hold the inhibitors, first present first.
enum class DesktopRow { none, gnomeSession, freedesktop, portal };

/// The inhibitors held, over the shared session-bus connection, so that they end with it. The
/// one that reads the connection: the owner changes it follows come through it.
class DesktopInhibitors {
 public:
  /// `bus` is the connection shared (it outlives this); `appId` names the program to the desktop
  /// (never empty); `log` writes a line.
  DesktopInhibitors(SessionBusLink& bus, std::string appId, WriteLog log);

  /// Holds exactly `flags` on the row now first: takes what is missing there, then releases the
  /// rest (those not asked for, and those on another row). A refusal is kept, and logged once; the
  /// same ask is made again a minute after it (from `now`), or at once when the flags asked
  /// change or a service changes hands.
  void holdExactly(std::uint32_t flags, const std::string& reason, Instant now);
  /// Reads what the bus sent: an inhibitor whose holder left is gone, and the ones asked for are
  /// taken again on the row now first; after the connection ended, over a new one.
  void serve();
  /// Releases every inhibitor; the connection stays.
  void releaseAll() { holdExactly(0, reason_, lastNow_); }

  /// What is held, by whom, and the refusal in force.
  DesktopHold hold() const;

 private:
  struct Held {
    std::uint32_t flag;
    DesktopRow row;
    DesktopInhibitor inhibitor;
  };

  /// The row now first on `bus`.
  DesktopRow firstRow(DesktopBus& bus);
  /// The service of `row` that carries `flag`, when one is there.
  std::optional<DesktopService> serviceFor(DesktopBus& bus, DesktopRow row, std::uint32_t flag);
  /// Takes `flag` from `service`; the refusal when it did not.
  std::optional<std::string> take(DesktopBus& bus, DesktopRow row, DesktopService service,
                                  std::uint32_t flag);
  /// Forgets the inhibitors whose holder left; whether any watched name changed hands.
  bool forget(const std::vector<OwnerChange>& changes);
  void note(const std::string& line);

  SessionBusLink& bus_;
  std::string appId_;
  WriteLog log_;
  std::vector<Held> held_;
  std::uint32_t wanted_ = 0;
  std::string reason_;
  std::optional<std::string> refusal_;
  std::optional<Instant> refusedAt_;
  /// The instant of the last hold, for the holds the bus's news calls for.
  Instant lastNow_{};
  std::string lastNote_;
};

}  // namespace tarnwick
