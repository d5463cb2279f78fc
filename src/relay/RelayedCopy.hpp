// The user's relayed copy of the lease (in the shared relay directory, or in the user's own runtime
// folder), and how it is written.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// Whether `path` already holds exactly `bytes` as replaceFile (platform/fd/Files.hpp) leaves them:
/// opened once without following a link or blocking, and judged through that descriptor, it is a
/// regular file with one link, owned by the effective user, mode 0600, whose contents are `bytes`.
/// Anything else, a failure included, is false.
bool holdsRelayedCopy(const std::string& path, std::string_view bytes);

/// Told what the copy holds after each write and removal: its bytes, or nothing once removed.
using CopyWatcher = std::function<void(std::optional<std::string_view> bytes)>;

/// One user's relayed copy. Its writers (the receiver and the agent's pass) run on the agent's one
/// loop, so they never meet in the temporary file and the copy is always absent or one whole lease.
class RelayedCopy {
 public:
  /// A copy at `path`; with `privateOwner`, in that user's private folder
  /// (CopyFolder::privateToUser, places/RelayFiles.hpp).
  explicit RelayedCopy(std::string path, std::optional<uid_t> privateOwner = std::nullopt)
      : path_(std::move(path)), privateOwner_(privateOwner) {}

  const std::string& path() const { return path_; }
  /// replaceFile (mode 0600); for a copy in a private folder, the folder is prepared first
  /// (preparePrivateFolder, platform/fd/PrivateFolder.hpp).
  Result<void> write(std::string_view bytes);
  /// write, except that a copy already holding exactly `bytes` (holdsRelayedCopy) is left alone,
  /// so whoever watches its folder sees no change. The private folder is checked either way.
  Result<void> update(std::string_view bytes);
  /// Removes the copy; a failure (such as there being none) is ignored.
  void remove();
  /// Tells `watcher` the copy's state at every write or update whose folder is ready (whether or
  /// not the file changes) and after every removal. A write is told before the file is replaced,
  /// so that whoever hears it does not wait on the file; when the replacement then fails, the old
  /// copy is left and the watcher is told again the state it heard before (nothing when none).
  void onChange(CopyWatcher watcher) { watcher_ = std::move(watcher); }

 private:
  // For a copy in a private folder, prepares that folder; succeeds at once otherwise.
  Result<void> prepareFolder() const;
  // Tells the watcher `bytes`, then replaces the copy with them, as onChange says.
  Result<void> replaceTelling(std::string_view bytes);
  // Tells the watcher `bytes` (nothing: no copy) and notes them as told.
  void tell(std::optional<std::string_view> bytes);

  const std::string path_;
  const std::optional<uid_t> privateOwner_;
  CopyWatcher watcher_;
  // The state last told to the watcher; absent before the first.
  std::optional<std::optional<std::string>> told_;
};

}  // namespace tarnwick
