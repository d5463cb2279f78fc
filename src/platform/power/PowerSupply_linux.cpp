// Power sources read from the kernel's power_supply class in sysfs, one uevent file per supply,
// through descriptors kept from one listing to the next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/power/PowerSource.hpp"

namespace tarnwick {
namespace {

// The most a sysfs attribute file holds: one read from offset 0 gives all of it.
constexpr std::size_t kPage = 4096;

// A supply's properties in the text of its uevent file ("POWER_SUPPLY_CAPACITY=80" is "capacity"
// with "80"), looked up in the text itself: a read keeps nothing on the heap.
class Properties {
 public:
  explicit Properties(std::string_view text) : text_(text) {}

  /// The property named in lower case ("capacity"), nothing when absent.
  std::optional<std::string_view> text(std::string_view name) const {
    constexpr std::string_view prefix = "POWER_SUPPLY_";
    for (std::size_t at = 0; at < text_.size();) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      const std::string_view line = text_.substr(at, end - at);
      at = end + 1;
      const std::size_t equals = line.find('=');
      if (!line.starts_with(prefix) || equals == std::string_view::npos) continue;
      const std::string_view key = line.substr(prefix.size(), equals - prefix.size());
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char upper, char lower) { return upper == toUpper(lower); }))
        return line.substr(equals + 1);
    }
    return std::nullopt;
  }

  /// A property as a whole number; nothing when absent or not one.
  std::optional<std::int64_t> number(std::string_view name) const {
    const std::optional<std::string_view> found = text(name);
    if (!found) return std::nullopt;
    std::int64_t number = 0;
    const char* end = found->data() + found->size();
    const auto [stop, error] = std::from_chars(found->data(), end, number);
    if (!found->empty() && error == std::errc() && stop == end) return number;
    return std::nullopt;
  }

 private:
  static char toUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }

  std::string_view text_;
};

// The text of a kept attribute file, read afresh from its start into `buffer`; nothing when the
// read fails (a supply removed reads ENODEV).
std::optional<std::string_view> readAttribute(int fd, char (&buffer)[kPage]) {
  for (;;) {
    const ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
    if (size >= 0) return std::string_view(buffer, static_cast<std::size_t>(size));
    if (errno != EINTR) return std::nullopt;
  }
}

bool isExternalSupply(std::string_view type) {
  return type == "Mains" || type.starts_with("USB");
}

// The battery's charge: the capacity of 100 when listed, else the first pair of energy or charge
// counters listed; unknown when a listed figure is not a whole number.
std::optional<BatteryCharge> chargeOf(const Properties& battery) {
  if (battery.text("capacity")) {
    const auto percent = battery.number("capacity");
    if (!percent) return std::nullopt;
    return BatteryCharge{.current = *percent, .maximum = 100};
  }
  for (const auto& [now, full] :
       {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    if (!battery.text(now) || !battery.text(full)) continue;
    const auto current = battery.number(now);
    const auto maximum = battery.number(full);
    if (!current || !maximum) return std::nullopt;
    return BatteryCharge{.current = *current, .maximum = *maximum};
  }
  return std::nullopt;
}

}  // namespace

void SysfsPowerSourceReader::list() const {
  if (!folder_ || !*folder_)
    folder_ = std::make_shared<const UniqueFd>(
        ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  auto supplies = std::make_shared<std::vector<UniqueFd>>();
  const int folder = folder_->get();
  std::vector<std::string> names;
  if (folder >= 0 && ::lseek(folder, 0, SEEK_SET) == 0)
    forEachEntry(folder, [&](std::string_view name) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // The class folder's entries are links to the devices, so links are followed here.
    Result<OpenedFile> file = openFileAt(folder, name + "/uevent", Follow::links);
    if (file && S_ISREG(file->status.st_mode)) supplies->push_back(std::move(file->fd));
  }
  supplies_ = std::move(supplies);
}

PowerSources SysfsPowerSourceReader::powerSources() const {
  bool externalListed = false;
  bool externalOnline = false;
  PowerSources sources;
  char buffer[kPage];
  if (!supplies_) list();
  for (const UniqueFd& file : *supplies_) {
    const std::optional<std::string_view> text = readAttribute(file.get(), buffer);
    if (!text) continue;
    const Properties supply(*text);
    const std::string_view type = supply.text("type").value_or("");
    if (isExternalSupply(type)) {
      externalListed = true;
      externalOnline = externalOnline || supply.text("online") == "1";
    } else if (type == "Battery" && supply.text("scope") != "Device") {
      // A peripheral's battery (scope Device) does not power the machine. Without an external
      // supply listed, the battery's own status tells whether the machine is on its adapter.
      const std::string_view status = supply.text("status").value_or("");
      sources.push_back(
          {.onAdapter = status == "Charging" || status == "Full" || status == "Not charging",
           .charge = chargeOf(supply)});
    }
  }
  if (externalListed)
    for (PowerSource& source : sources) source.onAdapter = externalOnline;
  return sources;
}

}  // namespace tarnwick
