// Folder watches through inotify(7), and the mount table's changes through epoll(7).
#include <fcntl.h>
#include <sys/epoll.h>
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

Result<FolderWatch> FolderWatch::open(Links links) {
  UniqueFd changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!changes) return lastError("inotify_init1");
  UniqueFd either(::epoll_create1(EPOLL_CLOEXEC));
  if (!either) return lastError("epoll_create1");
  epoll_event change{.events = EPOLLIN, .data = {.fd = changes.get()}};
  if (::epoll_ctl(either.get(), EPOLL_CTL_ADD, changes.get(), &change) != 0)
    return lastError("epoll_ctl");
  // The mount table reports a mount or unmount as a priority event; without /proc the folders
  // alone are watched.
  UniqueFd mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  epoll_event mount{.events = EPOLLPRI, .data = {.fd = mounts.get()}};
  if (mounts && ::epoll_ctl(either.get(), EPOLL_CTL_ADD, mounts.get(), &mount) != 0) mounts.reset();
  return FolderWatch(std::move(either), std::move(changes), std::move(mounts), links);
}

std::string FolderWatch::watchNearest(const std::string& folder, bool& fresh) {
  for (std::string path = folder; !path.empty(); path = parentOf(path)) {
    // Added again even when known: the kernel gives the same number for the same folder, and a
    // new one when the name now leads elsewhere, as when a file system was mounted on it.
    // A link not followed is no folder (IN_ONLYDIR), so its parent is watched instead.
    const std::uint32_t events = kFolderEvents | (links_ == Links::never ? IN_DONT_FOLLOW : 0);
    const int wd = ::inotify_add_watch(changes_.get(), path.c_str(), events);
    if (wd >= 0) {
      auto [known, added] = byPath_.try_emplace(path, wd);
      if (!added && known->second != wd) {
        forget(known->second, path);
        known->second = wd;
        added = true;
      }
      fresh = fresh || added;
      return path;
    }
    if (errno != ENOENT && errno != ENOTDIR) return {};
  }
  return {};
}

void FolderWatch::forget(int wd, const std::string& unless) {
  for (const auto& [path, other] : byPath_)
    if (other == wd && path != unless) return;
  ::inotify_rm_watch(changes_.get(), wd);
}

bool FolderWatch::watchOnly(const std::set<std::string>& folders) {
  bool fresh = false;
  std::set<std::string> wanted;
  for (const std::string& folder : folders) {
    std::string path = watchNearest(folder, fresh);
    if (!path.empty()) wanted.insert(std::move(path));
  }
  for (auto it = byPath_.begin(); it != byPath_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    const int wd = it->second;
    const std::string path = it->first;
    it = byPath_.erase(it);
    forget(wd, path);
  }
  return fresh;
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
    const ssize_t got = ::read(changes_.get(), buffer, sizeof buffer);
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
