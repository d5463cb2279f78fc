// The uevent message reader: the header string, then the variables, every one NUL-terminated.
#include "platform/power/Uevent.hpp"

namespace tarnwick {

std::optional<Uevent> parseUevent(std::string_view message) {
  if (message.empty() || message.size() > kUeventMessageLimit || message.back() != '\0')
    return std::nullopt;
  std::size_t end = message.find('\0');
  const std::string_view header = message.substr(0, end);
  const std::size_t at = header.find('@');
  if (at == 0 || at == std::string_view::npos || header.substr(at + 1).empty() ||
      header[at + 1] != '/')
    return std::nullopt;
  Uevent event{.action = header.substr(0, at), .devpath = header.substr(at + 1), .subsystem = {}};
  // Every string ends in NUL (the last byte is one), so each find below succeeds.
  for (std::size_t start = end + 1; start < message.size(); start = end + 1) {
    end = message.find('\0', start);
    const std::string_view variable = message.substr(start, end - start);
    constexpr std::string_view key = "SUBSYSTEM=";
    if (variable.starts_with(key)) event.subsystem = variable.substr(key.size());
  }
  return event;
}

namespace {

bool changesListOf(std::string_view subsystem, std::string_view message) {
  const std::optional<Uevent> event = parseUevent(message);
  return event && event->subsystem == subsystem &&
         (event->action == "add" || event->action == "remove" || event->action == "move");
}

}  // namespace

bool changesPowerSupplyList(std::string_view message) {
  return changesListOf("power_supply", message);
}

bool changesThermalZoneList(std::string_view message) {
  return changesListOf("thermal", message);
}

}  // namespace tarnwick
