// The power-source interface: each battery that powers the machine, with whether the machine runs
// on an adapter and the battery's charge, in the platform's order; the snapshot rule is applied by
// its users.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// A battery's charge: `current` of `maximum`, in the unit the supply reports (percent of 100,
/// µWh or µAh). Either may be out of range; the snapshot rule decides what that means.
struct BatteryCharge {
  std::int64_t current = 0;
  std::int64_t maximum = 0;
  friend bool operator==(const BatteryCharge&, const BatteryCharge&) = default;
};

/// One battery that powers the machine.
struct PowerSource {
  /// The machine runs on a mains or USB adapter rather than on its batteries.
  bool onAdapter = false;
  /// The charge, when the supply reports both figures as whole numbers.
  std::optional<BatteryCharge> charge = {};
  friend bool operator==(const PowerSource&, const PowerSource&) = default;
};

/// The batteries that power the machine, in the platform's order; none when the machine has no
/// battery or no power information at all.
using PowerSources = std::vector<PowerSource>;

/// Where the power sources come from.
class PowerSourceReader {
 public:
  virtual ~PowerSourceReader() = default;
  virtual PowerSources powerSources() const = 0;
};

/// Power sources given in advance, for tests and measurements.
class FixedPowerSourceReader final : public PowerSourceReader {
 public:
  explicit FixedPowerSourceReader(PowerSources sources) : sources_(std::move(sources)) {}
  PowerSources powerSources() const override { return sources_; }

 private:
  PowerSources sources_;
};

/// Linux: one source per system battery of a power_supply folder (normally
/// /sys/class/power_supply), in name order, from each supply's uevent properties. The machine is
/// on its adapter when a mains or USB supply is online (with no such supply listed, when the
/// battery's own status is "Charging", "Full" or "Not charging"). The charge is the capacity of
/// 100 when the battery lists a capacity, else energy or charge now and full, the first pair
/// listed; a listed figure that is not a whole number leaves the charge unknown.
///
/// The first read lists the folder and opens each supply's uevent file; the descriptors are kept
/// (closed on exec). Later reads list nothing and look no name up: they reread each kept file
/// from offset 0, where sysfs generates an attribute afresh. A supply added later is seen only
/// after rescan(); one whose file no longer reads (removed: ENODEV) counts as absent until then.
/// A reader made for a single read lists once, as a plain listing would. Copies share the kept
/// descriptors. One thread at a time uses a reader: its first read fills it in.
class SysfsPowerSourceReader final : public PowerSourceReader {
 public:
  explicit SysfsPowerSourceReader(std::string directory) : directory_(std::move(directory)) {}
  PowerSources powerSources() const override;

  /// Lists the folder again (opening it first if it could not be opened before) and keeps the
  /// uevent files of the supplies found now in place of the earlier ones. A long-lived reader
  /// calls it when PowerSupplyEvents::drain() says the list changed.
  void rescan() { list(); }

 private:
  // Lists the folder, opening it first if not yet open, and keeps the supplies' files.
  void list() const;

  std::string directory_;
  // The folder, kept for the next listing; none when it could not be opened.
  mutable std::shared_ptr<const UniqueFd> folder_;
  // Each supply's uevent file, in name order; none before the first listing.
  mutable std::shared_ptr<const std::vector<UniqueFd>> supplies_;
};

}  // namespace tarnwick
