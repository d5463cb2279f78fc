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
/// one that reads the connection: the owner changes it follows come through it. No call waits for
/// the desktop: each is sent, and its answer taken as the loop reads the connection, so a desktop
/// that answers late or never holds up nothing but its own inhibitor.
class DesktopInhibitors {
 public:
  /// `bus` is the connection shared (it outlives this); `appId` names the program to the desktop
  /// (never empty); `log` writes a line.
  DesktopInhibitors(SessionBusLink& bus, std::string appId, WriteLog log);

  /// Holds exactly `flags` on the row now first: asks for what is missing there, and once those
  /// asks are answered releases the rest (those not asked for at once, those on another row when
  /// the new row has answered). A refusal is kept, and logged once; the same ask is made again a
  /// minute after it (from `now`), or at once when the flags asked change. A service that changes
  /// hands is asked again at once the first time, then no sooner than a second after the last
  /// such ask, the pause doubling up to a minute while its name keeps changing hands.
  void holdExactly(std::uint32_t flags, const std::string& reason, Instant now);
  /// Reads what the bus sent at `now`: the answers to the calls made, and an inhibitor whose
  /// holder left is gone, the ones asked for asked again on the row now first; after the
  /// connection ended, over a new one.
  void serve(Instant now);
  /// Releases every inhibitor; the connection stays.
  void releaseAll() { holdExactly(0, reason_, lastNow_); }

  /// What is held, by whom, and the refusal in force.
  DesktopHold hold() const;
  /// Whether asks are out that the desktop has not answered yet.
  bool asking() const { return !asks_.empty(); }
  /// When the asks a name changing hands called for, held back meanwhile, are due: serve() makes
  /// them then. Nothing when none waits.
  std::optional<Instant> askDue() const {
    return ownerAskDue_ && wanted_ != 0 && bus_.current() ? nextAsk_ : std::nullopt;
  }

 private:
  struct Held {
    std::uint32_t flag;
    DesktopRow row;
    DesktopInhibitor inhibitor;
  };
  /// A call out: an Inhibit, or for the GNOME session the IsInhibited after the inhibitor it
  /// `took`.
  struct Ask {
    std::uint32_t tag;
    std::uint32_t flag;
    DesktopRow row;
    DesktopService service;
    std::optional<DesktopInhibitor> took;
  };

  /// The row now first on `bus`.
  DesktopRow firstRow(DesktopBus& bus);
  /// The service of `row` that carries `flag`, when one is there.
  std::optional<DesktopService> serviceFor(DesktopBus& bus, DesktopRow row, std::uint32_t flag);
  /// Reads the bus and acts on what came, asks and releases to match; logs what changed.
  /// `newsOnly`: nothing to do unless something came.
  void turn(bool newsOnly);
  /// Sends the asks missing on the row now first; whether any went out.
  bool ask();
  /// Takes one answer.
  void answered(const DesktopAnswer& answer);
  /// Releases what is held beyond the flags wanted on the row now first; one on another row
  /// stays while its flag's ask there is out.
  void settle();
  void release(DesktopBus& bus, const Held& held);
  /// Keeps `why` as the refusal in force, logged when it is new; the ask waits a minute.
  void refuse(const std::string& why);
  /// Forgets the inhibitors whose holder left; whether any watched name changed hands.
  bool forget(const std::vector<OwnerChange>& changes);
  /// A watched name changed hands: the next ask comes no sooner than the back-off allows.
  void ownerChanged();
  void note(const std::string& line);

  SessionBusLink& bus_;
  std::string appId_;
  WriteLog log_;
  std::vector<Held> held_;
  std::vector<Ask> asks_;
  std::uint32_t nextTag_ = 1;
  std::uint32_t wanted_ = 0;
  std::string reason_;
  std::optional<std::string> refusal_;
  /// Whether the round of asks out now (or the last one) met a refusal.
  bool roundRefused_ = false;
  /// No ask before this instant: a minute after a refusal, or the back-off after an owner change.
  std::optional<Instant> nextAsk_;
  /// The pause between asks a name changing hands calls for, and when the last such ask went out
  /// and the last change came.
  Seconds ownerBackoff_ = 1;
  Seconds ownerPause_ = 1;
  bool ownerAskDue_ = false;
  std::optional<Instant> lastOwnerAsk_;
  std::optional<Instant> lastOwnerChange_;
  /// The instant of the last hold or serve.
  Instant lastNow_{};
  std::string lastNote_;
};

}  // namespace tarnwick
