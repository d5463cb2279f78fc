// The desktop's settings services on the session bus, as the lid's settings use them: xfconf's
// properties, the owners of names, and calls without arguments (KDE's power management's reparse).
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/fd/Result.hpp"

// sd-bus's connection, declared as its header does.
using sd_bus = struct sd_bus;

namespace tarnwick {

/// A connection to the session bus of its own (DBUS_SESSION_BUS_ADDRESS, else the runtime
/// directory's bus), for calls that wait for their answer at most a few seconds.
class SettingsBus {
 public:
  static Result<std::unique_ptr<SettingsBus>> connect();
  ~SettingsBus();
  SettingsBus(const SettingsBus&) = delete;
  SettingsBus& operator=(const SettingsBus&) = delete;

  /// Whether someone owns the well-known `name` now.
  Result<bool> hasOwner(std::string_view name);
  /// xfconf's boolean `property` of `channel` (org.xfce.Xfconf): nothing when it is not set.
  Result<std::optional<bool>> xfconfBoolean(std::string_view channel, std::string_view property);
  Result<void> setXfconfBoolean(std::string_view channel, std::string_view property, bool value);
  /// Removes `property` from `channel`, so that its default holds again.
  Result<void> resetXfconf(std::string_view channel, std::string_view property);
  /// Calls `member` of `interface` at `path` of `destination` without arguments; the answer's
  /// arguments are not read.
  Result<void> call(std::string_view destination, std::string_view path, std::string_view interface,
                    std::string_view member);

 private:
  explicit SettingsBus(sd_bus* bus) : bus_(bus) {}
  sd_bus* bus_;
};

}  // namespace tarnwick
