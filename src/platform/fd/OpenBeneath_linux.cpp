// openat2(2) through its system call (the C library may lack a wrapper), a step-by-step open where
// it is missing, and statx(2) on a descriptor.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/fd/OpenBeneath.hpp"

namespace tarnwick {
namespace {

// Once openat2 was refused as unknown, every later open goes step by step without asking again.
std::atomic<bool> noOpenat2{false};

// The type and mount of what `fd` refers to, without asking its file system for fresh attributes.
std::optional<struct statx> placeOf(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
              STATX_TYPE | STATX_MNT_ID, &status) != 0)
    return std::nullopt;
  if ((status.stx_mask & STATX_MNT_ID) == 0) {
    errno = ENOTSUP;
    return std::nullopt;
  }
  return status;
}

UniqueFd refused(int error) {
  errno = error;
  return UniqueFd();
}

}  // namespace

UniqueFd openBeneath(int folder, const std::string& name, int flags) {
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_XDEV;
    const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
    // A filter that does not know the call answers ENOSYS (or its own error, EPERM); the call
    // itself never refuses these flags with EPERM.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return UniqueFd(static_cast<int>(fd));
    noOpenat2.store(true, std::memory_order_relaxed);
  }
  return openBeneathStepByStep(folder, name, flags);
}

UniqueFd openBeneathStepByStep(int folder, const std::string& name, int flags) {
  const std::optional<struct statx> top = placeOf(folder);
  if (!top) return UniqueFd();
  UniqueFd current;
  std::optional<struct statx> last;
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return refused(EXDEV);
    UniqueFd step(
        ::openat(current ? current.get() : folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!step) return UniqueFd();
    last = placeOf(step.get());
    if (!last) return UniqueFd();
    if (S_ISLNK(last->stx_mode)) return refused(ELOOP);
    if (last->stx_mnt_id != top->stx_mnt_id) return refused(EXDEV);
    current = std::move(step);
  }
  if (!current) return refused(ENOENT);
  if ((flags & O_DIRECTORY) != 0 && !S_ISDIR(last->stx_mode)) return refused(ENOTDIR);
  if ((flags & O_PATH) != 0) return current;
  // The checked object itself, named by its descriptor: no user can put another one in its place.
  const std::string self = "/proc/self/fd/" + std::to_string(current.get());
  return UniqueFd(::open(self.c_str(), (flags | O_CLOEXEC) & ~O_NOFOLLOW));
}

Result<HeldAttributes> readHeldAttributes(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_UID | STATX_MODE, &status) != 0)
    return lastError("statx");
  return HeldAttributes{status.stx_uid, status.stx_mode};
}

std::optional<HeldAttributes> heldAttributes(int fd) {
  Result<HeldAttributes> held = readHeldAttributes(fd);
  if (!held) return std::nullopt;
  return *held;
}

bool entryPresent(int folder, const std::string& name) {
  struct statx status {};
  return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                 0, &status) == 0;
}

}  // namespace tarnwick
