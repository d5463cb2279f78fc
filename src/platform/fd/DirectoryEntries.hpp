// The entry names of an open directory, read with getdents64(2): no stat and no heap buffer, as
// opendir(3) would take on every listing of a folder that is polled.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <string_view>

namespace tarnwick {

/// Calls `visit` with the name of each entry of the open directory `directory` but "." and "..",
/// in the order the kernel gives them. False when reading failed part way (the names read until
/// then were visited).
template <class Visit>
bool forEachEntry(int directory, Visit&& visit) {
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const ssize_t size = ::getdents64(directory, buffer, sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return size == 0;
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") visit(name);
      at += entry->d_reclen;
    }
  }
}

}  // namespace tarnwick
