// statx(2) on a descriptor, and on a name in an opened folder, from what the kernel holds.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fd/HeldAttributes.hpp"

namespace tarnwick {

Result<HeldAttributes> readHeldAttributes(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_UID | STATX_MODE, &status) != 0)
    return lastError("statx");
  return HeldAttributes{status.stx_uid, status.stx_mode};
}

bool entryPresent(int folder, const std::string& name) {
  struct statx status {};
  return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                 0, &status) == 0;
}

}  // namespace tarnwick
