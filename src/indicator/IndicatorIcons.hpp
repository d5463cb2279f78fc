// The tray's icons, drawn in the installer's style: a crescent moon on a night-blue tile. The
// program draws them when the icon theme lacks them, and the build writes the same drawings into
// the hicolor theme it installs.
#pragma once

#include <QIcon>
#include <QImage>

#include "indicator/IndicatorLook.hpp"

namespace tarnwick {

/// The sizes the build writes and the drawn fallback icon holds.
inline constexpr int kIndicatorIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

/// The sizes of a panel's icons, which get the bolder drawing.
inline constexpr int kIndicatorPanelSizes[] = {16, 22, 24, 32};

/// `face` drawn at `size` × `size` pixels. Below 48 pixels the drawing drops its small details
/// and widens its shapes, so it still reads in a panel.
QImage drawIndicatorIcon(IndicatorIcon face, int size);

/// The theme's icon for `face`, else the drawing at the panel sizes.
QIcon indicatorIcon(IndicatorIcon face);

}  // namespace tarnwick
