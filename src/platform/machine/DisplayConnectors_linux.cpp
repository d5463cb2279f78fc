// The connected external displays, counted from the DRM connectors in sysfs.
#include <fcntl.h>

#include <algorithm>
#include <array>

#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/SystemCalls.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/machine/Digits.hpp"
#include "platform/machine/MachineState.hpp"

namespace tarnwick {
namespace {

/// Whether `entry` is a connector ("card0-HDMI-A-1": the card, the connector type, its index) of
/// a type other than a built-in panel's.
bool isExternalConnector(std::string_view entry) {
  static constexpr std::array<std::string_view, 3> kBuiltInPanels{"eDP", "LVDS", "DSI"};
  if (!entry.starts_with("card")) return false;
  entry.remove_prefix(4);
  const std::size_t cardEnd = entry.find('-');
  const std::size_t indexStart = entry.rfind('-');
  if (cardEnd == std::string_view::npos || indexStart == cardEnd ||
      !isDecimalNumber(entry.substr(0, cardEnd)) || !isDecimalNumber(entry.substr(indexStart + 1)))
    return false;
  const std::string_view type = entry.substr(cardEnd + 1, indexStart - cardEnd - 1);
  return std::find(kBuiltInPanels.begin(), kBuiltInPanels.end(), type) == kBuiltInPanels.end();
}

}  // namespace

std::int64_t countExternalDisplays(const std::string& drm) {
  const UniqueFd directory(::open(drm.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return 0;
  std::int64_t count = 0;
  forEachEntry(directory.get(), [&](std::string_view entry) {
    if (!isExternalConnector(entry)) return;
    // The connector entries are links into the device tree; the kernel's own, so followed.
    const std::string path = std::string(entry) + "/status";
    const UniqueFd status(
        ::openat(directory.get(), path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!status) return;
    const Result<std::string> text = readBounded(status.get(), 64);
    if (text && (*text == "connected\n" || *text == "connected")) ++count;
  });
  return count;
}

}  // namespace tarnwick
