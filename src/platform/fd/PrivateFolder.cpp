// The private-folder check: mkdir, open without following, fstat.
#include "platform/fd/PrivateFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

// Makes and judges a folder through one descriptor, so the owner and mode read belong to the very
// folder opened, whatever happens to the path meanwhile. The functions build on each other:
// preparePrivateFolderOf makes the parents and hands the last folder to preparePrivateFolder,
// which turns each verdict but privateFolder into an error.
Result<FolderPrivacy> checkPrivateFolder(const std::string& folder, uid_t owner,
                                         MissingFolder missing) {
  // EEXIST is no failure: a folder already there goes through the same checks as a new one.
  if (missing == MissingFolder::make && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return lastError("mkdir " + folder);
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return lastError("open " + folder);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return lastError("fstat " + folder);
  if (status.st_uid != owner) return FolderPrivacy::otherOwner;
  // The mask keeps the group's and others' bits: 0750 leaves 050 and is refused, 0700 leaves 0.
  if ((status.st_mode & 077) != 0) return FolderPrivacy::openToOthers;
  return FolderPrivacy::privateFolder;
}

Result<void> preparePrivateFolder(const std::string& folder, uid_t owner) {
  const Result<FolderPrivacy> privacy = checkPrivateFolder(folder, owner, MissingFolder::make);
  if (!privacy) return privacy.error();
  if (*privacy != FolderPrivacy::privateFolder)
    return SystemError{std::make_error_code(std::errc::operation_not_permitted),
                       folder + " is not a private folder of uid " + std::to_string(owner)};
  return {};
}

Result<void> preparePrivateFolderOf(const std::string& file, uid_t owner) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code error;
  // For "/a/b/c" this makes "/a" only; "/a/b" is left to preparePrivateFolder, which makes it with
  // mode 0700.
  std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return SystemError{error, folder.parent_path().string()};
  return preparePrivateFolder(folder.string(), owner);
}

}  // namespace tarnwick
