// Writing the relayed copy: its private folder checked, exclusive temporary file, full write,
// fsync, rename.
#include "relay/RelayedCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/fd/SystemCalls.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

Result<void> writeRelayedCopy(std::string_view bytes, const std::string& to) {
  const std::string temporary = to + ".tmp";
  // Only this user's own leftover can go: in the sticky relay directory another user's name
  // cannot be removed, and then the exclusive create below refuses it, reporting the error.
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return lastError("open " + temporary);
  std::optional<SystemError> error;
  // The mode is set on the descriptor, whatever the umask, before the file takes its name.
  if (::fchmod(fd, 0600) != 0) error = lastError("fchmod " + temporary);
  if (!error) {
    if (Result<void> written = writeAll(fd, bytes); !written) error = written.error();
  }
  if (!error && ::fsync(fd) != 0) error = lastError("fsync " + temporary);
  // The close is checked too: a file system may report a failed write-back only here.
  if (::close(fd) != 0 && !error) error = lastError("close " + temporary);
  if (error) return *error;
  if (::rename(temporary.c_str(), to.c_str()) != 0) return lastError("rename " + temporary);
  return {};
}

bool holdsRelayedCopy(const std::string& path, std::string_view bytes) {
  const UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid() ||
      (status.st_mode & 07777) != 0600 || std::cmp_not_equal(status.st_size, bytes.size()))
    return false;
  // Bounded by the expected size: a file grown since fstat reads as too large, not as a match.
  const Result<std::string> held = readBounded(fd.get(), bytes.size());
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

Result<void> RelayedCopy::write(std::string_view bytes) {
  const std::lock_guard guard(mutex_);
  if (Result<void> prepared = prepareFolder(); !prepared) return prepared;
  return writeRelayedCopy(bytes, path_);
}

Result<void> RelayedCopy::update(std::string_view bytes) {
  const std::lock_guard guard(mutex_);
  if (Result<void> prepared = prepareFolder(); !prepared) return prepared;
  if (holdsRelayedCopy(path_, bytes)) return {};
  return writeRelayedCopy(bytes, path_);
}

Result<void> RelayedCopy::prepareFolder() const {
  if (!privateOwner_) return {};
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  return preparePrivateFolder(folder, *privateOwner_);
}

void RelayedCopy::remove() {
  const std::lock_guard guard(mutex_);
  ::unlink(path_.c_str());
}

}  // namespace tarnwick
