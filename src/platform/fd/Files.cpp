// Whole files through descriptors: the bounded reader and the atomic replacement.
#include "platform/fd/Files.hpp"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cstdint>
#include <optional>

#include "platform/fd/SystemCalls.hpp"

namespace tarnwick {

namespace {

/// Whether the file open at `fd` lies in memory alone (tmpfs, ramfs), where fsync has nothing to
/// write back and a rename is as durable as the file system itself. Unknown counts as not.
bool inMemoryOnly([[maybe_unused]] int fd) {
#ifdef __linux__
  struct statfs folder {};
  if (::fstatfs(fd, &folder) != 0) return false;
  return folder.f_type == TMPFS_MAGIC || folder.f_type == RAMFS_MAGIC;
#else
  return false;
#endif
}

}  // namespace

Result<OpenedFile> openFileAt(int directory, const std::string& name, Follow follow) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (follow == Follow::noLinks) flags |= O_NOFOLLOW;
  OpenedFile file{UniqueFd(::openat(directory, name.c_str(), flags)), {}};
  if (!file.fd) return lastError("open " + name);
  if (::fstat(file.fd.get(), &file.status) != 0) return lastError("fstat " + name);
  return file;
}

Result<std::string> readOpenedFile(const OpenedFile& file, std::size_t limit) {
  if (S_ISDIR(file.status.st_mode))
    return SystemError{std::make_error_code(std::errc::is_a_directory), "read"};
  if (!S_ISREG(file.status.st_mode))
    return SystemError{std::make_error_code(std::errc::invalid_argument), "read"};
  if (file.status.st_size < 0 || static_cast<std::uint64_t>(file.status.st_size) > limit)
    return SystemError{std::make_error_code(std::errc::file_too_large), "read"};
  return readBounded(file.fd.get(), limit);
}

Result<std::string> readFileAt(int directory, const std::string& name, std::size_t limit,
                               Follow follow) {
  Result<OpenedFile> file = openFileAt(directory, name, follow);
  if (!file) return SystemError{file.error().code, name};
  Result<std::string> bytes = readOpenedFile(*file, limit);
  if (!bytes) return SystemError{bytes.error().code, name};
  return bytes;
}

Result<void> replaceFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temporary = path + ".tmp";
  // Only this user's own leftover can go: in a sticky folder another user's name cannot be
  // removed, and then the exclusive create below refuses it, reporting the error.
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return lastError("open " + temporary);
  std::optional<SystemError> error;
  // The mode is set on the descriptor, whatever the umask, before the file takes its name.
  if (::fchmod(fd, mode) != 0) error = lastError("fchmod " + temporary);
  if (!error) {
    if (Result<void> written = writeAll(fd, bytes); !written) error = written.error();
  }
  // The runtime folders lie on a tmpfs: syncing a copy there would only cost its writer time.
  if (!error && !inMemoryOnly(fd) && ::fsync(fd) != 0) error = lastError("fsync " + temporary);
  // The close is checked too: a file system may report a failed write-back only here.
  if (::close(fd) != 0 && !error) error = lastError("close " + temporary);
  if (error) return *error;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return lastError("rename " + temporary);
  return {};
}

}  // namespace tarnwick
