// The removable volumes, read line by line from the mount table.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fd/UniqueFd.hpp"
#include "platform/machine/MachineState.hpp"
#include "platform/machine/MountInfo.hpp"

namespace tarnwick {
namespace {

/// The longest mount-table line read: a mount point of PATH_MAX bytes, every one escaped into
/// four, with room for the other fields. A longer line is skipped.
constexpr std::size_t kLineLimit = std::size_t{64} * 1024;

/// Calls `visit` with each line of `fd` (without its line feed), holding at most one line in
/// memory however many there are; lines longer than `kLineLimit` are skipped.
template <class Visit>
void forEachLine(int fd, Visit&& visit) {
  std::string buffer(kLineLimit, '\0');
  std::size_t size = 0;
  bool skipping = false;  // within a line too long to hold, until its end
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data() + size, buffer.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    size += static_cast<std::size_t>(count);
    const std::string_view held(buffer.data(), size);
    std::size_t start = 0;
    for (std::size_t end; (end = held.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
      if (!skipping) visit(held.substr(start, end - start));
      skipping = false;
    }
    if (start == 0 && size == buffer.size()) {
      skipping = true;
      start = size;
    }
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
              buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin());
    size -= start;
  }
  if (size > 0 && !skipping) visit(std::string_view(buffer).substr(0, size));
}

}  // namespace

std::vector<std::string> readMountedVolumeNames(const std::string& mountInfo,
                                                std::string_view userName) {
  std::vector<std::string> names;
  const UniqueFd fd(::open(mountInfo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return names;
  forEachLine(fd.get(), [&](std::string_view line) {
    if (std::optional<std::string> point = mountPointOfLine(line)) {
      if (std::optional<std::string> name = volumeNameOfMountPoint(*point, userName))
        names.push_back(std::move(*name));
    }
  });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tarnwick
