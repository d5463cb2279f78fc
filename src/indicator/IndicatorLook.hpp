// How the tray shows the companion's state: which icon, and the line the menu and tooltip carry.
// Plain C++, so that tests read it without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "companion/client/CompanionWire.hpp"
#include "core/base/Time.hpp"

namespace tarnwick {

/// The tray's four faces.
enum class IndicatorIcon { off, awake, lidClosed, trigger };

/// The icon theme's name of `icon`: "tarnwick-indicator-off", "tarnwick-indicator-awake", …
std::string_view iconName(IndicatorIcon icon);

/// The application's own icon name; it looks as the awake face does.
inline constexpr std::string_view kIndicatorAppIconName = "tarnwick-indicator";

/// What the tray shows for one state.
struct IndicatorLook {
  IndicatorIcon icon;
  /// The state's first line as the command says it, without its line feed.
  std::string statusLine;
  /// The status line as markup, its "&", "<" and ">" escaped: the tray renders its tooltip.
  std::string toolTip;
  /// The line counts down a session's time left, so it changes as time passes without a new state.
  bool showsTimeLeft;

  friend bool operator==(const IndicatorLook&, const IndicatorLook&) = default;
};

/// The line shown while the service cannot be reached.
inline constexpr std::string_view kServiceUnreachableLine =
    "The tarnwick service cannot be reached.";

/// The look of `state` as it reads at `now` (its own instant when nothing is given); nothing for
/// `state` means the service cannot be reached.
IndicatorLook lookOf(const std::optional<CompanionState>& state,
                     std::optional<Instant> now = std::nullopt);

}  // namespace tarnwick
