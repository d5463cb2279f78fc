// The kernel's uevent messages: "action@devpath" and "KEY=value" strings, each ending in NUL, and
// whether one makes a list of power supplies or of thermal zones stale.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick {

/// The longest uevent message taken: the kernel's are at most a path and its 2 KiB of
/// variables, so anything longer is no message of its.
constexpr std::size_t kUeventMessageLimit = 8192;

/// What a uevent message says happened ("add"), to which device ("/devices/…/power_supply/AC"),
/// of which subsystem (its SUBSYSTEM variable; empty when it has none). Views into the message.
struct Uevent {
  std::string_view action;
  std::string_view devpath;
  std::string_view subsystem;
  friend bool operator==(const Uevent&, const Uevent&) = default;
};

/// Reads a message of the kernel's form: a first string "action@devpath" (a devpath starting with
/// '/'), then "KEY=value" strings, every string ending in NUL; strings without '=' are skipped.
/// Nothing when the message is empty, longer than kUeventMessageLimit, has a string without its
/// NUL (cut short), or its first string is not of that form.
std::optional<Uevent> parseUevent(std::string_view message);

/// Whether `message` tells of a power supply added, removed or moved to another name, after which
/// a listing of the power_supply folder is out of date.
bool changesPowerSupplyList(std::string_view message);

/// Whether `message` tells of a device of the thermal class (a thermal zone, or a cooling device
/// beside them) added, removed or moved, after which a listing of the thermal folder is out of
/// date.
bool changesThermalZoneList(std::string_view message);

}  // namespace tarnwick
