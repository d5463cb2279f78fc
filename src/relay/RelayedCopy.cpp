// Writing the relayed copy: exclusive temporary file, full write, fsync, rename.
#include "relay/RelayedCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

namespace {

std::error_code lastError() {
  return {errno, std::generic_category()};
}

std::error_code writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::error_code writeRelayedCopy(std::string_view bytes, const std::string& to) {
  const std::string temporary = to + ".tmp";
  // Only this user's own leftover can go: in the sticky relay directory another user's name
  // cannot be removed, and then the exclusive create below refuses it, reporting the error.
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return lastError();
  std::error_code error;
  // The mode is set on the descriptor, whatever the umask, before the file takes its name.
  if (::fchmod(fd, 0600) != 0) error = lastError();
  if (!error) error = writeAll(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = lastError();
  if (::close(fd) != 0 && !error) error = lastError();
  if (error) return error;
  if (::rename(temporary.c_str(), to.c_str()) != 0) return lastError();
  return {};
}

std::error_code RelayedCopy::write(std::string_view bytes) {
  const std::lock_guard guard(mutex_);
  return writeRelayedCopy(bytes, path_);
}

void RelayedCopy::remove() {
  const std::lock_guard guard(mutex_);
  ::unlink(path_.c_str());
}

}  // namespace tarnwick
