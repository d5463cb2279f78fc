// Whole reads and writes on a descriptor, retried through interruptions and short transfers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// Reads `fd` to its end. Fails with EFBIG (std::errc::file_too_large) as soon as more than
/// `limit` bytes arrive, so a large or growing file never takes more than `limit` + 1 bytes of
/// memory; any other failure is the read's error.
Result<std::string> readBounded(int fd, std::size_t limit);

/// Writes all of `bytes` to `fd`, resuming after short writes and EINTR.
Result<void> writeAll(int fd, std::string_view bytes);

}  // namespace tarnwick
