// The heat guard of the Linux profile: a machine that runs hot with its lid closed, as in a bag,
// may sleep although a lease asks it to stay awake. It stands beside the lid decision, whose
// verdicts it leaves as they are: while it holds, the daemon keeps the override off.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Time.hpp"
#include "platform/thermal/ThermalZones.hpp"

namespace tarnwick {

/// How long the guard waits: a zone hot for `hotFor` while the lid is closed and the override on
/// makes it hold; every zone cool for `coolFor` lets it go.
struct HeatGuardTimes {
  Seconds hotFor;
  Seconds coolFor;
  bool operator==(const HeatGuardTimes&) const = default;
};

/// The daemon's times: half a minute hot, a minute cool.
inline constexpr HeatGuardTimes kHeatGuardTimes{30, 60};

/// A zone is hot this far below its first trip point against heat, in millidegrees Celsius.
inline constexpr std::int64_t kHeatMarginBelowTripPoint = 5'000;
/// The limit of a zone without such a trip point, in millidegrees Celsius.
inline constexpr std::int64_t kHeatLimitWithoutTripPoint = 90'000;
/// A zone is cool this far below its limit, in millidegrees Celsius.
inline constexpr std::int64_t kCoolMargin = 10'000;

/// The temperature at and above which `zone` is hot: its trip point less the margin, else the
/// limit without one.
std::int64_t heatLimit(const ThermalZone& zone);

/// What the guard said after one look.
struct HeatReport {
  enum class Change {
    none,
    /// It holds from now on.
    tripped,
    /// It let go: every zone stayed cool long enough.
    cooledDown,
    /// It let go: the lid was opened.
    lidOpened,
  };
  /// The override must stay off.
  bool holds = false;
  Change change = Change::none;
  /// Why it tripped ("too hot (acpitz 93 °C, its hot point 95 °C)", "too hot (pch 91 °C, no trip
  /// point, 90 °C)") or let go ("cooled down", "the lid was opened"); empty for no change. The
  /// zone's type is escaped for the log.
  std::string reason;
  /// When a look would next find a change with nothing else changed (the end of a hot or cool
  /// spell under way); none when nothing is under way.
  std::optional<Instant> deadline;
  bool operator==(const HeatReport&) const = default;
};

/// Remembers since when each zone has been hot, and, while it holds, since when every zone has
/// been cool. A zone without a temperature read counts as neither.
class HeatGuard {
 public:
  explicit HeatGuard(HeatGuardTimes times) : times_(times) {}

  /// One look at `now`. Not holding, it trips when one zone has been hot (at or above its limit) at
  /// every look for `hotFor` with the lid closed and the override on; a look with the lid open,
  /// the override off or the zone below its limit starts the spell anew. Holding, it lets go when
  /// the lid is open, or when every zone has been at least kCoolMargin below its limit at every
  /// look for `coolFor`.
  HeatReport observe(Instant now, bool lidClosed, bool overrideOn,
                     std::span<const ThermalZone> zones);

  bool holds() const { return holds_; }

 private:
  HeatGuardTimes times_;
  bool holds_ = false;
  // The zones hot at the last look (by name) and since when, in the zones' order.
  std::vector<std::pair<std::string, Instant>> hotSince_;
  std::optional<Instant> coolSince_;
};

}  // namespace tarnwick
