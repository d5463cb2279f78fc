// The mount-table line reader and the removable-media folders.
#include "platform/machine/MountInfo.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

#include "platform/machine/Digits.hpp"

namespace tarnwick {
namespace {

// The kernel writes a space, tab, line feed or backslash in a path as a backslash and three octal
// digits; nothing else is escaped, so any other backslash stands for itself.
std::string decodeField(std::string_view field) {
  static constexpr std::array<std::pair<std::string_view, char>, 4> kEscapes{
      {{"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}, {"\\134", '\\'}}};
  std::string decoded;
  decoded.reserve(field.size());
  for (std::size_t at = 0; at < field.size();) {
    // Near the end `substr` yields fewer than four characters, so a cut-off escape matches nothing
    // and is copied byte by byte.
    const auto escape = std::find_if(kEscapes.begin(), kEscapes.end(), [&](const auto& entry) {
      return field.substr(at, 4) == entry.first;
    });
    if (escape != kEscapes.end()) {
      decoded += escape->second;
      // The whole escape is passed over and its result is never read again: "\134040" becomes the
      // text "\040", not a space.
      at += 4;
    } else {
      decoded += field[at++];
    }
  }
  return decoded;
}

}  // namespace

std::optional<std::string> mountPointOfLine(std::string_view line) {
  // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": id, parent id, device,
  // root, mount point, options, optional fields ended by "-", then type, source, options.
  constexpr std::size_t kFieldsBeforeOptional = 6;
  std::array<std::string_view, kFieldsBeforeOptional> fields;
  std::size_t count = 0;
  bool separated = false;
  std::size_t afterSeparator = 0;
  // `<=` gives a trailing space one more round, in which the field is empty and the line is
  // refused; an empty line fails the same way.
  for (std::size_t at = 0; at <= line.size();) {
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(at, end - at);
    if (field.empty()) return std::nullopt;
    // The first six fields go by position, so a "-" among them is not taken for the separator.
    if (count < kFieldsBeforeOptional) {
      fields[count++] = field;
    } else if (separated) {
      ++afterSeparator;
    } else if (field == "-") {
      separated = true;
    }
    at = end + 1;
  }
  const std::string_view device = fields[2];
  // A short line leaves the remaining `fields` as empty views, so reading them is harmless. At
  // least one field must follow the separator, which fileSystemTypeOfMount relies on for the type.
  if (count < kFieldsBeforeOptional || !separated || afterSeparator == 0 ||
      !isDecimalNumber(fields[0]) || !isDecimalNumber(fields[1]) ||
      device.find(':') == std::string_view::npos || !fields[4].starts_with('/'))
    return std::nullopt;
  return decodeField(fields[4]);
}

std::optional<std::string> fileSystemTypeOfMount(std::string_view table, std::uint64_t mountId) {
  for (std::size_t at = 0; at < table.size();) {
    std::size_t end = table.find('\n', at);
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(at, end - at);
    at = end + 1;
    // A line that passes starts with a decimal field and a space, so `*idEnd` below stays inside
    // the line. An id too large for 64 bits sets `error`, which is tested first.
    if (!mountPointOfLine(line)) continue;
    std::uint64_t id = 0;
    const auto [idEnd, error] = std::from_chars(line.data(), line.data() + line.size(), id);
    if (error != std::errc() || *idEnd != ' ' || id != mountId) continue;
    // Fields hold no bare spaces, so this finds a field that is exactly "-". From " - ext3
    // /dev/root rw" the type is "ext3".
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(separator + 3);
    return std::string(rest.substr(0, rest.find(' ')));
  }
  return std::nullopt;
}

std::optional<std::string> volumeNameOfMountPoint(std::string_view mountPoint,
                                                  std::string_view userName) {
  const std::size_t slash = mountPoint.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view folder = mountPoint.substr(0, slash);
  const std::string_view name = mountPoint.substr(slash + 1);
  // A mount point ending in a slash has an empty last component and names no volume.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The lengths must add up so that nothing lies between prefix and name: for "/media/ann/USB" and
  // user "ann", the folder "/media/ann" has 7 + 3 characters. Without the test for an empty name,
  // "/media//USB" would pass, its folder being the bare prefix.
  const auto isUserFolder = [&](std::string_view prefix) {
    return !userName.empty() && folder.size() == prefix.size() + userName.size() &&
           folder.starts_with(prefix) && folder.ends_with(userName);
  };
  if (folder == "/media" || isUserFolder("/media/") || isUserFolder("/run/media/"))
    return std::string(name);
  return std::nullopt;
}

}  // namespace tarnwick
