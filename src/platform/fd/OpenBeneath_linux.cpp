// openat2(2) through its system call (the C library may lack a wrapper), and statx(2) on a
// descriptor.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/fd/OpenBeneath.hpp"

namespace tarnwick {

UniqueFd openBeneath(int folder, const std::string& name, int flags) {
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_XDEV;
  const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
  return UniqueFd(static_cast<int>(fd));
}

std::optional<HeldAttributes> heldAttributes(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_UID | STATX_MODE, &status) != 0)
    return std::nullopt;
  return HeldAttributes{status.stx_uid, status.stx_mode};
}

bool entryPresent(int folder, const std::string& name) {
  struct statx status {};
  return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                 0, &status) == 0;
}

}  // namespace tarnwick
