// Power-source descriptions built from the kernel's power_supply class in sysfs, one uevent file
// per supply.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>

#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/power/PowerSource.hpp"

namespace tarnwick {
namespace {

// The most a sysfs attribute file holds.
constexpr std::size_t kPage = 4096;

// A supply's properties from its uevent file ("POWER_SUPPLY_CAPACITY=80" becomes "capacity" and
// "80"): one read gives them all.
class Properties {
 public:
  // The properties of the supply `name` of the open power_supply folder `directory`.
  Properties(int directory, std::string_view name) {
    // A sysfs file holds at most one page; one read gives every property.
    Result<std::string> text =
        readFileAt(directory, std::string(name) + "/uevent", kPage, Follow::links);
    if (!text) return;
    text_ = std::move(text).value();
    constexpr std::string_view prefix = "POWER_SUPPLY_";
    for (std::size_t at = 0; at < text_.size();) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string::npos) end = text_.size();
      const std::string_view line(text_.data() + at, end - at);
      const std::size_t equals = line.find('=');
      if (line.starts_with(prefix) && equals != std::string_view::npos)
        entries_.emplace_back(line.substr(prefix.size(), equals - prefix.size()),
                              line.substr(equals + 1));
      at = end + 1;
    }
  }
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;

  /// The property named in lower case ("capacity"), nothing when absent.
  std::optional<std::string_view> text(std::string_view name) const {
    for (const auto& [key, value] : entries_) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char upper, char lower) { return upper == toUpper(lower); }))
        return value;
    }
    return std::nullopt;
  }

  /// A property as a description value: an integer when the whole text is one, else the text.
  std::optional<PowerSourceValue> value(std::string_view name) const {
    const std::optional<std::string_view> found = text(name);
    if (!found) return std::nullopt;
    std::int64_t number = 0;
    const char* end = found->data() + found->size();
    const auto [stop, error] = std::from_chars(found->data(), end, number);
    if (!found->empty() && error == std::errc() && stop == end) return PowerSourceValue(number);
    return PowerSourceValue(std::string(*found));
  }

 private:
  static char toUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }

  std::string text_;
  std::vector<std::pair<std::string_view, std::string_view>> entries_;
};

bool isExternalSupply(std::string_view type) {
  return type == "Mains" || type.starts_with("USB");
}

}  // namespace

PowerSources SysfsPowerSourceReader::powerSources() const {
  const UniqueFd directory(
      ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  std::vector<std::string> names;
  if (directory)
    forEachEntry(directory.get(), [&](std::string_view name) { names.emplace_back(name); });
  if (names.empty()) return std::nullopt;
  std::sort(names.begin(), names.end());

  bool externalListed = false;
  bool externalOnline = false;
  std::vector<std::unique_ptr<Properties>> batteries;
  for (const std::string& name : names) {
    auto supply = std::make_unique<Properties>(directory.get(), name);
    const std::string_view type = supply->text("type").value_or("");
    if (isExternalSupply(type)) {
      externalListed = true;
      externalOnline = externalOnline || supply->text("online") == "1";
    } else if (type == "Battery" && supply->text("scope") != "Device") {
      batteries.push_back(
          std::move(supply));  // a peripheral's battery (scope Device) does not power the machine
    }
  }

  std::vector<std::optional<PowerSourceDescription>> sources;
  for (const auto& battery : batteries) {
    PowerSourceDescription description;
    bool onAC = externalOnline;
    if (!externalListed) {
      const std::string_view status = battery->text("status").value_or("");
      onAC = status == "Charging" || status == "Full" || status == "Not charging";
    }
    description["Power Source State"] = std::string(onAC ? "AC Power" : "Battery Power");
    if (auto percent = battery->value("capacity")) {
      description["Current Capacity"] = std::move(*percent);
      description["Max Capacity"] = std::int64_t{100};
    } else {
      for (const auto& [now, full] :
           {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        auto current = battery->value(now);
        auto maximum = battery->value(full);
        if (current && maximum) {
          description["Current Capacity"] = std::move(*current);
          description["Max Capacity"] = std::move(*maximum);
          break;
        }
      }
    }
    sources.emplace_back(std::move(description));
  }
  return sources;
}

}  // namespace tarnwick
