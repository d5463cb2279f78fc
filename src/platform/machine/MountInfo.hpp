// One line of the kernel's mount table (/proc/<pid>/mountinfo) and the volume a mount point
// names, as plain text functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// The mount point (the fifth field) of a mount-table line, with the kernel's escapes of space,
/// tab, line feed and backslash (\040 \011 \012 \134) decoded. Nothing for a line that is not a
/// mount-table line: too few fields, no "-" separating the optional fields, a mount point that is
/// not absolute.
std::optional<std::string> mountPointOfLine(std::string_view line);

/// The file system type (the first field after the "-") of the mount whose id (the first field) is
/// `mountId` in the mount table `table`. Nothing when no line names that mount.
std::optional<std::string> fileSystemTypeOfMount(std::string_view table, std::uint64_t mountId);

/// The volume name of a mount point directly inside /media, /media/<userName> or
/// /run/media/<userName>: its last component. Nothing for any other place.
std::optional<std::string> volumeNameOfMountPoint(std::string_view mountPoint,
                                                  std::string_view userName);

}  // namespace tarnwick
