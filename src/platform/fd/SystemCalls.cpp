// Whole reads and writes on a descriptor.
#include "platform/fd/SystemCalls.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarnwick {

namespace {

/// The first buffer of a bounded read; it doubles as the bytes come, up to the bound.
constexpr std::size_t kFirstReadSize = 4096;

}  // namespace

Result<std::string> readBounded(int fd, std::size_t limit) {
  // One byte of room beyond the bound, so that a file above it shows.
  std::string bytes(std::min(limit, kFirstReadSize) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    const ssize_t count = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return lastError("read");
    }
    if (count == 0) break;
    size += static_cast<std::size_t>(count);
    if (size > limit) return SystemError{std::make_error_code(std::errc::file_too_large), "read"};
    if (size == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit + 1));
  }
  bytes.resize(size);
  return bytes;
}

Result<void> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace tarnwick
