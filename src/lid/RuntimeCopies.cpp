// Listing the users' runtime folders and opening the copies inside, step by step from descriptors.
#include "lid/RuntimeCopies.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "places/LidSettings.hpp"
#include "platform/fd/DirectoryEntries.hpp"

namespace tarnwick {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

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
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_uid == uid;
}

}  // namespace

std::vector<UserRuntimeFolder> userRuntimeFolders(const std::string& runtimeRoot) {
  std::vector<UserRuntimeFolder> folders;
  const UniqueFd root(::open(runtimeRoot.c_str(), kFolderOpenFlags & ~O_NOFOLLOW));
  if (!root) return folders;
  forEachEntry(root.get(), [&](std::string_view name) {
    const std::optional<uid_t> uid = userIdNamed(name);
    if (!uid) return;
    UniqueFd folder(::openat(root.get(), std::string(name).c_str(), kFolderOpenFlags));
    if (!folder || !ownedBy(folder.get(), *uid)) return;
    std::string path = runtimeRoot;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    folders.push_back({*uid, std::move(path), std::move(folder)});
  });
  return folders;
}

std::string runtimeCopyPath(const UserRuntimeFolder& folder) {
  return folder.path + "/" + std::string(kRuntimeCopyFolder) + "/" + std::string(kRuntimeCopyName);
}

std::optional<OpenedFile> openRuntimeCopy(const UserRuntimeFolder& folder) {
  const UniqueFd inner(
      ::openat(folder.folder.get(), std::string(kRuntimeCopyFolder).c_str(), kFolderOpenFlags));
  if (!inner || !ownedBy(inner.get(), folder.uid)) return std::nullopt;
  Result<OpenedFile> file = openFileAt(inner.get(), std::string(kRuntimeCopyName), Follow::noLinks);
  if (!file) return std::nullopt;
  return std::move(file).value();
}

}  // namespace tarnwick
