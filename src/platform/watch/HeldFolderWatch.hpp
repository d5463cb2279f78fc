// Changes in one folder already opened, as a readable descriptor: the watch is set through the
// folder's descriptor, so nothing is looked up by name, now or later.
#pragma once

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// One inotify descriptor watching the folder open at a descriptor (O_PATH will do).
class HeldFolderWatch {
 public:
  /// Watches the entries of the folder open at `folder` being created, removed, renamed,
  /// rewritten or changed in their attributes. The descriptor is non-blocking, closed on exec.
  static Result<HeldFolderWatch> open(int folder);

  /// Turns readable on a change; drain() empties it.
  int fd() const { return changes_.get(); }
  /// Reads every pending event; true when there was one.
  bool drain();

 private:
  explicit HeldFolderWatch(UniqueFd changes) : changes_(std::move(changes)) {}
  UniqueFd changes_;
};

}  // namespace tarnwick
