// Changes in a set of folders as one readable descriptor, so a waiting loop wakes when an entry in
// one of them is created, removed, renamed, rewritten or has its attributes changed.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// One inotify descriptor and the folders it watches, by path.
class FolderWatch {
 public:
  /// Opens the descriptor (non-blocking, closed on exec).
  static Result<FolderWatch> open();

  /// The descriptor that turns readable on a change; drain() empties it.
  int fd() const { return fd_.get(); }

  /// Makes the watched folders the nearest existing folder of each of `folders`: the folder
  /// itself, else its parent, and so on up, so a folder made later shows as a change in its
  /// parent. Stops watching every other folder. True when a folder was added, since a change in
  /// it may have come before the watch did.
  bool watchOnly(const std::set<std::string>& folders);

  /// The folders watched now.
  std::set<std::string> watched() const;

  /// Reads every pending event; forgets folders that were removed. True when there was one.
  bool drain();

 private:
  explicit FolderWatch(UniqueFd fd) : fd_(std::move(fd)) {}
  // Watches `folder` or its nearest existing ancestor; the path watched, or nothing.
  std::string watchNearest(const std::string& folder);

  UniqueFd fd_;
  std::map<std::string, int> byPath_;
};

}  // namespace tarnwick
