// How the tray shows the companion's state: which icon, the line the menu and tooltip carry, and
// which items can act. Plain C++, so that tests read it without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "companion/client/CompanionWire.hpp"
#include "core/base/Time.hpp"

// Marks a text for the Qt catalogues without Qt: lupdate reads the mark, and the indicator
// translates the text in the context "tarnwick::IndicatorLook" as it shows it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace tarnwick {

/// The tray's faces: resting, kept awake, kept awake with the lid closed, kept awake by a
/// trigger, and the service not running.
enum class IndicatorIcon { off, awake, lidClosed, trigger, notRunning };

/// Every face, in the order above.
inline constexpr IndicatorIcon kIndicatorFaces[] = {
    IndicatorIcon::off, IndicatorIcon::awake, IndicatorIcon::lidClosed, IndicatorIcon::trigger,
    IndicatorIcon::notRunning};

/// The icon theme's name of `icon`: "tarnwick-indicator-off", "tarnwick-indicator-awake", …
std::string_view iconName(IndicatorIcon icon);

/// The application's own icon name, its application id as in its desktop entry and AppStream
/// entry; it looks as the awake face does.
inline constexpr std::string_view kIndicatorAppIconName = "orvu.tarnwick.indicator";

/// The name the tray shows for the item and heads its tooltip with.
inline constexpr std::string_view kIndicatorTitle = "Tarnwick";

/// What the tray shows for one state.
struct IndicatorLook {
  IndicatorIcon icon;
  /// The state's first line as the command says it, without its line feed; while the service
  /// cannot be reached, kServiceNotRunningLine.
  std::string statusLine;
  /// The application's name over the status line, as markup: "&", "<" and ">" escaped, since the
  /// tray renders its tooltip.
  std::string toolTip;
  /// The line counts down a session's time left, so it changes as time passes without a new state.
  bool showsTimeLeft;
  /// The service answers: the items that ask it something act, and the Start item is hidden.
  bool serviceRunning;
  /// The lid item's label, in English (its catalogue context is "tarnwick::IndicatorLook"); while
  /// the lid helper cannot act, it says why.
  std::string lidLabel;
  /// The lid item can act: it is enabled and carries the setting's tick. Otherwise it is greyed
  /// and unticked, whatever the setting says.
  bool lidActs;

  friend bool operator==(const IndicatorLook&, const IndicatorLook&) = default;
};

/// The line shown while the service cannot be reached.
inline constexpr std::string_view kServiceNotRunningLine =
    QT_TRANSLATE_NOOP("tarnwick::IndicatorLook", "The tarnwick service is not running.");
/// The lid item's label while the helper can act on the lid.
inline constexpr std::string_view kLidLabel =
    QT_TRANSLATE_NOOP("tarnwick::IndicatorLook", "Also with the lid closed");

/// The look of `state` as it reads at `now` (its own instant when nothing is given); nothing for
/// `state` means the service cannot be reached.
IndicatorLook lookOf(const std::optional<CompanionState>& state,
                     std::optional<Instant> now = std::nullopt);

}  // namespace tarnwick
