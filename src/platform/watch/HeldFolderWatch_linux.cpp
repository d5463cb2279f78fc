// The watch of an opened folder: inotify given the folder through /proc/self/fd, which leads to the
// open folder itself.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/watch/HeldFolderWatch.hpp"

namespace tarnwick {

Result<HeldFolderWatch> HeldFolderWatch::open(int folder) {
  UniqueFd changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!changes) return lastError("inotify_init1");
  const std::string place = "/proc/self/fd/" + std::to_string(folder);
  if (::inotify_add_watch(changes.get(), place.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0)
    return lastError("inotify_add_watch " + place);
  return HeldFolderWatch(std::move(changes));
}

bool HeldFolderWatch::drain() {
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(changes_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
  }
}

}  // namespace tarnwick
