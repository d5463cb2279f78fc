// The power-source interface: each source described as a dictionary of text, integer or other
// values, in the platform's order; the battery and adapter rules are applied by its users.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick {

/// A description value: text, an integer, or a value of some other type (std::monostate).
using PowerSourceValue = std::variant<std::monostate, std::string, std::int64_t>;

/// One power source's description, keyed by names such as "Power Source State".
using PowerSourceDescription = std::map<std::string, PowerSourceValue, std::less<>>;

/// The power sources in the platform's order; a source without a usable description is nothing.
/// Nothing at all when the platform has no power information.
using PowerSources = std::optional<std::vector<std::optional<PowerSourceDescription>>>;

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

/// Linux: one description per system battery of a power_supply folder (normally
/// /sys/class/power_supply), in name order, from each supply's uevent properties. "Power Source
/// State" is "AC Power" when a mains or USB supply is online and "Battery Power" otherwise (with no
/// such supply listed, the battery's own status decides); "Current Capacity" and "Max Capacity"
/// come from the capacity (of 100), else from energy or charge now and full. No folder, or one
/// without supplies, is no power information.
class SysfsPowerSourceReader final : public PowerSourceReader {
 public:
  explicit SysfsPowerSourceReader(std::string directory) : directory_(std::move(directory)) {}
  PowerSources powerSources() const override;

 private:
  std::string directory_;
};

}  // namespace tarnwick
