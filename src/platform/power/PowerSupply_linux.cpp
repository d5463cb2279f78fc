// Power-source descriptions built from the kernel's power_supply class in sysfs.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "PowerSource.hpp"
#include "UniqueFd.hpp"

namespace tarnwick {
namespace {

// The text of a small attribute file without its trailing white space; nothing when unreadable.
std::optional<std::string> attribute(const std::string& supply, const char* name) {
  const std::string path = supply + "/" + name;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  char buffer[256];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t got = ::read(fd.get(), buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  std::string text(buffer, size);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  return text;
}

// An attribute as a description value: an integer when the whole text is one, else the text.
std::optional<PowerSourceValue> value(const std::string& supply, const char* name) {
  const std::optional<std::string> text = attribute(supply, name);
  if (!text) return std::nullopt;
  std::int64_t number = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, number);
  if (!text->empty() && error == std::errc() && stop == end) return PowerSourceValue(number);
  return PowerSourceValue(*text);
}

bool isExternalSupply(std::string_view type) { return type == "Mains" || type.starts_with("USB"); }

}  // namespace

PowerSources SysfsPowerSourceReader::powerSources() const {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(directory_.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
  }
  if (names.empty()) return std::nullopt;
  std::sort(names.begin(), names.end());

  bool externalListed = false;
  bool externalOnline = false;
  std::vector<std::string> batteries;
  for (const std::string& name : names) {
    const std::string supply = directory_ + "/" + name;
    const std::string type = attribute(supply, "type").value_or("");
    if (isExternalSupply(type)) {
      externalListed = true;
      externalOnline = externalOnline || attribute(supply, "online") == "1";
    } else if (type == "Battery" && attribute(supply, "scope") != "Device") {
      batteries.push_back(supply);  // a peripheral's battery (scope Device) does not power the machine
    }
  }

  std::vector<std::optional<PowerSourceDescription>> sources;
  for (const std::string& battery : batteries) {
    PowerSourceDescription description;
    bool onAC = externalOnline;
    if (!externalListed) {
      const std::string status = attribute(battery, "status").value_or("");
      onAC = status == "Charging" || status == "Full" || status == "Not charging";
    }
    description["Power Source State"] = std::string(onAC ? "AC Power" : "Battery Power");
    if (auto percent = value(battery, "capacity")) {
      description["Current Capacity"] = std::move(*percent);
      description["Max Capacity"] = std::int64_t{100};
    } else {
      for (const auto& [now, full] : {std::pair{"energy_now", "energy_full"},
                                      std::pair{"charge_now", "charge_full"}}) {
        auto current = value(battery, now);
        auto maximum = value(battery, full);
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
