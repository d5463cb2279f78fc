// The user's relayed copy of the lease in the shared relay directory, and how it is written.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// Places `bytes`, unchanged, at `to` with mode 0600, replacing what was there in one step: a
/// fresh temporary file `to` + ".tmp" (a stale one of this user's removed first) is created
/// exclusively without following links, filled, flushed to disk and renamed into place. A name
/// another user planted is never followed or written through; on any failure the previous copy
/// stays whole. Fails with the first error met. Not safe against a concurrent
/// write to the same path: RelayedCopy serialises its writers.
Result<void> writeRelayedCopy(std::string_view bytes, const std::string& to);

/// One user's relayed copy: every write and removal runs under one lock, so writers on different
/// threads never meet in the temporary file and the copy is always absent or one whole lease.
class RelayedCopy {
 public:
  explicit RelayedCopy(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  /// writeRelayedCopy under the lock.
  Result<void> write(std::string_view bytes);
  /// Removes the copy; a failure (such as there being none) is ignored.
  void remove();

 private:
  const std::string path_;
  std::mutex mutex_;
};

}  // namespace tarnwick
