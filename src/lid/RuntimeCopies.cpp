// Listing the users' runtime folders and opening the copies inside, step by step from descriptors.
#include "lid/RuntimeCopies.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "places/LidSettings.hpp"
#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/OpenBeneath.hpp"
#include "platform/machine/MountInfo.hpp"

namespace tarnwick {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// A user's folder is opened as a place only: neither opening it nor reading its owner asks its file
// system anything, so one mounted there that never answers cannot stall the caller.
constexpr int kPlaceOpenFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The user id `name` writes in decimal, as the system names a runtime folder: digits only, no
// leading zero, within uid_t.
std::optional<uid_t> userIdNamed(std::string_view name) {
  if (name.empty() || (name.size() > 1 && name.front() == '0')) return std::nullopt;
  uid_t id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return id;
}

bool ownedBy(int fd, uid_t uid) {
  const std::optional<HeldAttributes> held = heldAttributes(fd);
  return held && held->owner == uid;
}

// The mount `fd` lies on, as the kernel holds it: the file system is not asked.
std::optional<std::uint64_t> mountIdOf(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID,
              &status) != 0 ||
      (status.stx_mask & STATX_MNT_ID) == 0)
    return std::nullopt;
  return status.stx_mnt_id;
}

// Whether a user's folder on mount `mountId` may be looked into: on the root's own mount, or on a
// tmpfs, which always answers (the login manager mounts one per user). Any other file system there
// is a user's doing (FUSE allows mounting on one's own folder), and its server may never answer.
class SafeMounts {
 public:
  explicit SafeMounts(int root) : root_(mountIdOf(root)) {}

  bool safe(std::uint64_t mountId) {
    if (root_ && mountId == *root_) return true;
    if (!table_) {
      Result<std::string> read =
          readFileAt(AT_FDCWD, "/proc/self/mountinfo", kTableLimit, Follow::noLinks);
      table_ = read ? std::move(read).value() : std::string();
    }
    return fileSystemTypeOfMount(*table_, mountId) == "tmpfs";
  }

 private:
  static constexpr std::size_t kTableLimit = std::size_t{16} * 1024 * 1024;
  std::optional<std::uint64_t> root_;
  std::optional<std::string> table_;
};

// The folders left out for their file system at the last listing, and those not yet reported.
struct LeftOut {
  std::mutex lock;
  std::set<std::string> known;
  std::vector<std::string> fresh;
};

LeftOut& leftOut() {
  static LeftOut folders;
  return folders;
}

void noteLeftOut(std::set<std::string> now) {
  LeftOut& folders = leftOut();
  const std::lock_guard<std::mutex> held(folders.lock);
  for (const std::string& path : now)
    if (!folders.known.contains(path)) folders.fresh.push_back(path);
  folders.known = std::move(now);
}

}  // namespace

std::vector<std::string> newlyLeftOutFolders() {
  LeftOut& folders = leftOut();
  const std::lock_guard<std::mutex> held(folders.lock);
  return std::exchange(folders.fresh, {});
}

std::vector<UserRuntimeFolder> userRuntimeFolders(const std::string& runtimeRoot) {
  std::vector<UserRuntimeFolder> folders;
  const UniqueFd root(::open(runtimeRoot.c_str(), kFolderOpenFlags & ~O_NOFOLLOW));
  if (!root) return folders;
  SafeMounts mounts(root.get());
  std::set<std::string> foreign;
  forEachEntry(root.get(), [&](std::string_view name) {
    const std::optional<uid_t> uid = userIdNamed(name);
    if (!uid) return;
    UniqueFd folder(::openat(root.get(), std::string(name).c_str(), kPlaceOpenFlags));
    if (!folder || !ownedBy(folder.get(), *uid)) return;
    std::string path = runtimeRoot;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    const std::optional<std::uint64_t> mountId = mountIdOf(folder.get());
    if (!mountId || !mounts.safe(*mountId)) {
      foreign.insert(std::move(path));
      return;
    }
    folders.push_back({*uid, std::move(path), std::move(folder)});
  });
  noteLeftOut(std::move(foreign));
  return folders;
}

std::string runtimeCopyPath(const UserRuntimeFolder& folder) {
  return folder.path + "/" + std::string(kRuntimeCopyFolder) + "/" + std::string(kRuntimeCopyName);
}

UniqueFd openCopyFolder(const UserRuntimeFolder& folder) {
  UniqueFd inner =
      openBeneath(folder.folder.get(), std::string(kRuntimeCopyFolder), kPlaceOpenFlags);
  if (!inner || !ownedBy(inner.get(), folder.uid)) return UniqueFd();
  return inner;
}

std::optional<OpenedFile> openRuntimeCopy(const UserRuntimeFolder& folder) {
  const UniqueFd inner = openCopyFolder(folder);
  if (!inner) return std::nullopt;
  OpenedFile file{openBeneath(inner.get(), std::string(kRuntimeCopyName),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY),
                  {}};
  if (!file.fd || ::fstat(file.fd.get(), &file.status) != 0) return std::nullopt;
  return file;
}

}  // namespace tarnwick
