// Thermal zones read from the kernel's thermal class in sysfs: the type and trip points once at a
// listing, the temperature through a descriptor kept from one listing to the next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/Files.hpp"
#include "platform/thermal/ThermalZones.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kZonePrefix = "thermal_zone";
// More trip points than any zone has; the listing stops at the first one missing anyway.
constexpr int kTripPointLimit = 64;
// A temperature or a trip point's type is a short line.
constexpr std::size_t kAttributeLimit = 64;

// The attribute's text without its line feed, read from offset 0 into `buffer`; nothing when the
// read fails.
std::optional<std::string_view> readAttribute(int fd, char (&buffer)[kAttributeLimit]) {
  for (;;) {
    const ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
    if (size >= 0) {
      std::string_view text(buffer, static_cast<std::size_t>(size));
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
      return text;
    }
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (!text.empty() && error == std::errc() && stop == end) return number;
  return std::nullopt;
}

// The text of `name` below the folder `folder`, read once; nothing when it does not open or read.
std::optional<std::string> readOnce(int folder, const std::string& name) {
  Result<OpenedFile> file = openFileAt(folder, name, Follow::links);
  if (!file || !S_ISREG(file->status.st_mode)) return std::nullopt;
  char buffer[kAttributeLimit];
  const std::optional<std::string_view> text = readAttribute(file->fd.get(), buffer);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<TripKind> tripKind(std::string_view type) {
  if (type == "passive") return TripKind::passive;
  if (type == "hot") return TripKind::hot;
  if (type == "critical") return TripKind::critical;
  return std::nullopt;
}

// The zone's first trip point of a kind that acts against heat, above 0 °C (drivers list unused
// trip points at 0 or below).
std::optional<TripPoint> firstTripPoint(int folder, const std::string& zone) {
  for (int n = 0; n < kTripPointLimit; ++n) {
    const std::string stem = zone + "/trip_point_" + std::to_string(n) + "_";
    const std::optional<std::string> type = readOnce(folder, stem + "type");
    if (!type) return std::nullopt;
    const std::optional<TripKind> kind = tripKind(*type);
    if (!kind) continue;
    const std::optional<std::string> temperature = readOnce(folder, stem + "temp");
    const std::optional<std::int64_t> milliCelsius =
        temperature ? wholeNumber(*temperature) : std::nullopt;
    if (milliCelsius && *milliCelsius > 0) return TripPoint{*kind, *milliCelsius};
  }
  return std::nullopt;
}

// The N of "thermal_zone<N>"; nothing for any other name.
std::optional<std::int64_t> zoneNumber(std::string_view name) {
  if (!name.starts_with(kZonePrefix)) return std::nullopt;
  return wholeNumber(name.substr(kZonePrefix.size()));
}

}  // namespace

std::string_view tripKindName(TripKind kind) {
  switch (kind) {
    case TripKind::passive:
      return "passive";
    case TripKind::hot:
      return "hot";
    case TripKind::critical:
      return "critical";
  }
  return "?";
}

void SysfsThermalZones::rescan() {
  listed_ = true;
  zones_.clear();
  temperatures_.clear();
  if (!folder_)
    folder_ = UniqueFd(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!folder_ || ::lseek(folder_.get(), 0, SEEK_SET) != 0) return;
  std::vector<std::pair<std::int64_t, std::string>> names;
  forEachEntry(folder_.get(), [&](std::string_view name) {
    if (const std::optional<std::int64_t> number = zoneNumber(name))
      names.emplace_back(*number, name);
  });
  std::sort(names.begin(), names.end());
  for (const auto& [number, name] : names) {
    // The class folder's entries are links to the devices, so links are followed here.
    Result<OpenedFile> temperature = openFileAt(folder_.get(), name + "/temp", Follow::links);
    if (!temperature || !S_ISREG(temperature->status.st_mode)) continue;
    zones_.push_back({.name = name,
                      .type = readOnce(folder_.get(), name + "/type").value_or(""),
                      .milliCelsius = std::nullopt,
                      .trip = firstTripPoint(folder_.get(), name)});
    temperatures_.push_back(std::move(temperature->fd));
  }
}

std::span<const ThermalZone> SysfsThermalZones::read() {
  if (!listed_) rescan();
  char buffer[kAttributeLimit];
  for (std::size_t i = 0; i < zones_.size(); ++i) {
    const std::optional<std::string_view> text = readAttribute(temperatures_[i].get(), buffer);
    zones_[i].milliCelsius = text ? wholeNumber(*text) : std::nullopt;
  }
  return zones_;
}

}  // namespace tarnwick
