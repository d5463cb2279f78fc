// The one bounded reader of a whole file and the one atomic replacement of a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// Whether a symbolic link in the last component of a name is followed.
enum class Follow { links, noLinks };

/// A file opened for reading, and its status taken from that descriptor.
struct OpenedFile {
  UniqueFd fd;
  struct stat status;
};

/// Opens `name` relative to the folder `directory` (AT_FDCWD: the working directory) for reading:
/// close-on-exec, without waiting on a FIFO or taking a terminal, without following a final link
/// unless `follow` says so. The status is the descriptor's own, so what is judged is what is read.
Result<OpenedFile> openFileAt(int directory, const std::string& name, Follow follow);

/// Reads the whole of `file` when it is a regular file (EISDIR for a folder, EINVAL for anything
/// else) of at most `limit` bytes (EFBIG above, also when it grows while it is read).
Result<std::string> readOpenedFile(const OpenedFile& file, std::size_t limit);

/// openFileAt, then readOpenedFile. Errors carry `name` as their context.
Result<std::string> readFileAt(int directory, const std::string& name, std::size_t limit,
                               Follow follow);

/// Replaces `path` with `bytes` as one step: a fresh temporary "<path>.tmp" (created exclusively,
/// never through a link, `mode` set on the descriptor whatever the umask), every byte written,
/// fsync (skipped on a file system in memory alone, tmpfs or ramfs, where it writes nothing),
/// then renamed over `path`. A failure leaves the old file whole. Only a leftover temporary
/// file this user may remove is replaced; another's makes the exclusive create fail.
Result<void> replaceFile(const std::string& path, std::string_view bytes, mode_t mode = 0600);

}  // namespace tarnwick
