// The machine's thermal zones: each zone's kind, its temperature as last read and the first trip
// point at which the kernel starts to act against heat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// What the kernel does at a trip point: slows the devices down (passive), or treats the zone as
/// hot or as critical (where it shuts the machine down). Active trip points (fans) are none of
/// these.
enum class TripKind { passive, hot, critical };

/// A trip point: its kind and its temperature in millidegrees Celsius.
struct TripPoint {
  TripKind kind;
  std::int64_t milliCelsius;
  friend bool operator==(const TripPoint&, const TripPoint&) = default;
};

/// One thermal zone.
struct ThermalZone {
  /// The zone's folder name ("thermal_zone0").
  std::string name;
  /// What the zone measures, as its driver names it ("acpitz", "x86_pkg_temp"); may be empty.
  std::string type;
  /// The temperature in millidegrees Celsius as last read; none when the read failed.
  std::optional<std::int64_t> milliCelsius;
  /// The zone's first trip point (by number) of kind passive, hot or critical with a temperature
  /// above 0 °C; none when it has no such trip point.
  std::optional<TripPoint> trip;
  friend bool operator==(const ThermalZone&, const ThermalZone&) = default;
};

/// The name of a trip point's kind: "passive", "hot", "critical".
std::string_view tripKindName(TripKind kind);

/// Linux: the zones of a thermal class folder (normally /sys/class/thermal), its entries named
/// "thermal_zone<N>", in the order of N.
///
/// The first read lists the folder, reads each zone's type and trip points
/// ("trip_point_<N>_type", "trip_point_<N>_temp", from 0 up to the first one missing) and keeps
/// its temp file open (closed on exec). Later reads list nothing and look no name up: they reread
/// each kept temp file from offset 0, where sysfs generates it afresh. A zone added later is seen
/// only after rescan(); one whose file no longer reads (removed: ENODEV) has no temperature until
/// then. One thread at a time uses a reader.
class SysfsThermalZones {
 public:
  explicit SysfsThermalZones(std::string directory) : directory_(std::move(directory)) {}

  /// Each zone with its temperature read now; the view holds until the next read or rescan.
  std::span<const ThermalZone> read();

  /// Lists the folder again (opening it first if it could not be opened before), with the zones'
  /// types and trip points, in place of the earlier ones. A long-lived reader calls it when the
  /// kernel's uevents say thermal zones came or went.
  void rescan();

 private:
  std::string directory_;
  // The folder, kept for the next listing; none when it could not be opened.
  UniqueFd folder_;
  bool listed_ = false;
  std::vector<ThermalZone> zones_;
  // Each zone's temp file, beside zones_.
  std::vector<UniqueFd> temperatures_;
};

}  // namespace tarnwick
