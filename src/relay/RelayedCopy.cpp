// Writing the relayed copy: its private folder checked, then one atomic replacement.
#include "relay/RelayedCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"

namespace tarnwick {

// Puts lease bytes on disk as one user's copy and takes them away again. Writing and updating
// follow one path under mutex_: the folder is prepared if it has a private owner, then replaceFile
// gets the bytes, unless an update finds them already there. The folder comes first, so one that
// fails its check gets no file.
bool holdsRelayedCopy(const std::string& path, std::string_view bytes) {
  const Result<OpenedFile> file = openFileAt(AT_FDCWD, path, Follow::noLinks);
  if (!file) return false;
  const struct stat& status = file->status;
  // The mask 07777 takes in the setuid, setgid and sticky bits, so 04600 is refused just as 0644
  // is.
  if (status.st_nlink != 1 || status.st_uid != ::geteuid() || (status.st_mode & 07777) != 0600 ||
      std::cmp_not_equal(status.st_size, bytes.size()))
    return false;
  // Bounded by the expected size: a file grown since fstat reads as too large, not as a match.
  const Result<std::string> held = readOpenedFile(*file, bytes.size());
  return held && *held == bytes;
}

Result<void> RelayedCopy::write(std::string_view bytes) {
  if (Result<void> prepared = prepareFolder(); !prepared) return prepared;
  return replaceTelling(bytes);
}

Result<void> RelayedCopy::update(std::string_view bytes) {
  if (Result<void> prepared = prepareFolder(); !prepared) return prepared;
  if (!holdsRelayedCopy(path_, bytes)) return replaceTelling(bytes);
  tell(bytes);
  return {};
}

Result<void> RelayedCopy::replaceTelling(std::string_view bytes) {
  if (!watcher_) return replaceFile(path_, bytes);
  const std::optional<std::optional<std::string>> before = told_;
  tell(bytes);
  Result<void> written = replaceFile(path_, bytes);
  // The old copy is left whole: the watcher hears again what it holds, as far as it was told.
  if (!written) tell(before ? *before : std::nullopt);
  return written;
}

void RelayedCopy::tell(std::optional<std::string_view> bytes) {
  told_ = bytes ? std::optional<std::string>(std::string(*bytes)) : std::nullopt;
  if (watcher_) watcher_(bytes);
}

Result<void> RelayedCopy::prepareFolder() const {
  if (!privateOwner_) return {};
  const std::size_t slash = path_.rfind('/');
  // "run/7/lease" gives "run/7"; a bare file name gives the working directory.
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  return preparePrivateFolder(folder, *privateOwner_);
}

void RelayedCopy::remove() {
  ::unlink(path_.c_str());
  tell(std::nullopt);
}

}  // namespace tarnwick
