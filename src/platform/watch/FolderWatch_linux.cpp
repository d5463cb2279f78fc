// Folder watches through inotify(7).
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/watch/FolderWatch.hpp"

namespace tarnwick {
namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;

// The folder holding `path`: "/" for a path right below the root, "" when there is none.
std::string parentOf(const std::string& path) {
  std::string::size_type end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::string::size_type slash = path.rfind('/', end - 1);
  if (slash == std::string::npos || end <= 1) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<FolderWatch> FolderWatch::open() {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd) return lastError("inotify_init1");
  return FolderWatch(std::move(fd));
}

std::string FolderWatch::watchNearest(const std::string& folder) {
  for (std::string path = folder; !path.empty(); path = parentOf(path)) {
    if (byPath_.contains(path)) return path;
    const int wd = ::inotify_add_watch(fd_.get(), path.c_str(), kFolderEvents);
    if (wd >= 0) {
      byPath_.emplace(path, wd);
      return path;
    }
    if (errno != ENOENT && errno != ENOTDIR) return {};
  }
  return {};
}

bool FolderWatch::watchOnly(const std::set<std::string>& folders) {
  const std::set<std::string> before = watched();
  std::set<std::string> wanted;
  for (const std::string& folder : folders) {
    std::string path = watchNearest(folder);
    if (!path.empty()) wanted.insert(std::move(path));
  }
  for (auto it = byPath_.begin(); it != byPath_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(fd_.get(), it->second);
    it = byPath_.erase(it);
  }
  for (const std::string& path : wanted)
    if (!before.contains(path)) return true;
  return false;
}

std::set<std::string> FolderWatch::watched() const {
  std::set<std::string> paths;
  for (const auto& entry : byPath_) paths.insert(entry.first);
  return paths;
}

bool FolderWatch::drain() {
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      // A removed or moved folder: its watch is gone, and the next watchOnly looks again.
      if (event.mask & IN_IGNORED) {
        for (auto it = byPath_.begin(); it != byPath_.end(); ++it) {
          if (it->second != event.wd) continue;
          byPath_.erase(it);
          break;
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

}  // namespace tarnwick
