// Changes in a set of folders as one readable descriptor, so a waiting loop wakes when an entry in
// one of them is created, removed, renamed, rewritten or has its attributes changed, or when a file
// system is mounted or unmounted anywhere (which can put another folder under a watched name).
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// One inotify descriptor and the folders it watches, by path, waited on together with the mount
/// table.
class FolderWatch {
 public:
  /// Whether a watched name that is a symbolic link is followed, or the folder holding it watched.
  enum class Links { follow, never };

  /// Opens the descriptors (non-blocking, closed on exec).
  static Result<FolderWatch> open(Links links = Links::follow);

  /// The descriptor that turns readable on a change in a watched folder, which drain() empties,
  /// and on a change in the mount table, which the wait itself takes in.
  int fd() const { return either_.get(); }

  /// Makes the watched folders the nearest existing folder of each of `folders`: the folder
  /// itself, else its parent, and so on up, so a folder made later shows as a change in its
  /// parent. Stops watching every other folder. True when a folder was added, or a watched name
  /// now leads to another folder (one mounted on it), since a change in it may have come before
  /// the watch did.
  bool watchOnly(const std::set<std::string>& folders);

  /// The folders watched now.
  std::set<std::string> watched() const;

  /// Reads every pending event in the folders; forgets folders that were removed. True when there
  /// was one.
  bool drain();

 private:
  FolderWatch(UniqueFd either, UniqueFd changes, UniqueFd mounts, Links links)
      : either_(std::move(either)),
        changes_(std::move(changes)),
        mounts_(std::move(mounts)),
        links_(links) {}
  // Watches `folder` or its nearest existing ancestor; the path watched, or nothing. Sets `fresh`
  // when that path was not watched, or led to another folder, before.
  std::string watchNearest(const std::string& folder, bool& fresh);
  // Removes the watch `wd` unless a path other than `unless` still holds it.
  void forget(int wd, const std::string& unless);

  // The epoll descriptor over the other two: inotify's, and the mount table (kept open, never
  // read: its priority event is reset by the wait that sees it).
  UniqueFd either_;
  UniqueFd changes_;
  UniqueFd mounts_;
  Links links_;
  std::map<std::string, int> byPath_;
};

}  // namespace tarnwick
