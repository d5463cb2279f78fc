// Writing the relayed copy: its private folder checked, then one atomic replacement.
#include "relay/RelayedCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/fd/Files.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

bool holdsRelayedCopy(const std::string& path, std::string_view bytes) {
  const Result<OpenedFile> file = openFileAt(AT_FDCWD, path, Follow::noLinks);
  if (!file) return false;
  const struct stat& status = file->status;
  if (status.st_nlink != 1 || status.st_uid != ::geteuid() || (status.st_mode & 07777) != 0600 ||
      std::cmp_not_equal(status.st_size, bytes.size()))
    return false;
  // Bounded by the expected size: a file grown since fstat reads as too large, not as a match.
  const Result<std::string> held = readOpenedFile(*file, bytes.size());
  return held && *held == bytes;
}

Result<void> preparePrivateFolder(const std::string& folder, uid_t owner) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return lastError("mkdir " + folder);
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return lastError("open " + folder);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return lastError("fstat " + folder);
  if (status.st_uid != owner || (status.st_mode & 077) != 0)
    return SystemError{std::make_error_code(std::errc::operation_not_permitted),
                       folder + " is not a private folder of uid " + std::to_string(owner)};
  return {};
}

Result<void> preparePrivateFolderOf(const std::string& file, uid_t owner) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return SystemError{error, folder.parent_path().string()};
  return preparePrivateFolder(folder.string(), owner);
}

Result<void> RelayedCopy::write(std::string_view bytes) {
  if (Result<void> prepared = prepareFolder(); !prepared) return prepared;
  Result<void> written = replaceFile(path_, bytes);
  if (written && watcher_) watcher_(bytes);
  return written;
}

Result<void> RelayedCopy::update(std::string_view bytes) {
  if (Result<void> prepared = prepareFolder(); !prepared) return prepared;
  Result<void> written =
      holdsRelayedCopy(path_, bytes) ? Result<void>() : replaceFile(path_, bytes);
  if (written && watcher_) watcher_(bytes);
  return written;
}

Result<void> RelayedCopy::prepareFolder() const {
  if (!privateOwner_) return {};
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  return preparePrivateFolder(folder, *privateOwner_);
}

void RelayedCopy::remove() {
  ::unlink(path_.c_str());
  if (watcher_) watcher_(std::nullopt);
}

}  // namespace tarnwick
