// The relayed copies in the users' runtime folders: each folder of the runtime root that is named
// by a user id and owned by that user holds that user's copy, "tarnwick/lease.json".
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fd/Files.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// One user's runtime folder, opened.
struct UserRuntimeFolder {
  /// The user named by the folder's name, who owns it.
  uid_t uid;
  std::string path;
  UniqueFd folder;
};

/// The folders of `runtimeRoot` whose name is a user id in decimal (as the system writes it, no
/// leading zero) and whose owner is that user, each opened as a place (O_PATH) without following a
/// link, its owner as the kernel holds it: nothing here asks the folder's file system anything. In
/// listing order; nothing when the root cannot be listed.
/// A folder on a mount other than the root's own is taken only when that mount is a tmpfs: any
/// other file system there (as a user may mount FUSE on their own folder) may never answer, so such
/// a folder counts as holding no copy and nothing below it is looked up.
std::vector<UserRuntimeFolder> userRuntimeFolders(const std::string& runtimeRoot);

/// The paths of the folders userRuntimeFolders has left out for their file system since the last
/// call, each once for as long as it stays left out.
std::vector<std::string> newlyLeftOutFolders();

/// The path of the user's copy in `folder`, for the start-up lines.
std::string runtimeCopyPath(const UserRuntimeFolder& folder);

/// The copy's folder, "tarnwick", opened as a place below the user's folder, never through a link
/// and never onto another mount, and owned by the folder's user. An invalid descriptor otherwise.
UniqueFd openCopyFolder(const UserRuntimeFolder& folder);

/// The user's copy opened for reading below openCopyFolder's folder the same way (not waiting on a
/// FIFO, not taking a terminal), with its status from the descriptor. Nothing when a step is
/// missing, a link, a mount or of another owner.
std::optional<OpenedFile> openRuntimeCopy(const UserRuntimeFolder& folder);

}  // namespace tarnwick
