// The one check of a folder private to one user: made when missing, never followed through a link,
// and judged by its owner and its rights through the descriptor opened.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// Whether a missing folder is made (mode 0700) or reported as missing (ENOENT).
enum class MissingFolder { make, fail };

/// What the check of an existing folder found.
enum class FolderPrivacy {
  /// Owned by the user asked for, with no rights for its group or others.
  privateFolder,
  /// Owned by another user (whatever its rights).
  otherOwner,
  /// The user's own, but its group or others have rights to it.
  openToOthers,
};

/// Makes `folder` with mode 0700 when it is missing and `missing` says so, then opens it as a
/// folder without following a link and judges it through that descriptor: whose it is, then
/// whether its group or others have any right to it. Fails with the step that failed ("mkdir F",
/// "open F", "fstat F"): ENOENT for a missing folder not made, ENOTDIR for a link or a file.
Result<FolderPrivacy> checkPrivateFolder(const std::string& folder, uid_t owner,
                                         MissingFolder missing);

/// checkPrivateFolder, making a missing folder, with anything but `owner`'s private folder refused:
/// EPERM, "F is not a private folder of uid N".
Result<void> preparePrivateFolder(const std::string& folder, uid_t owner);

/// Makes the folders above the folder `file` goes in, then prepares that one as `owner`'s private
/// folder (preparePrivateFolder).
Result<void> preparePrivateFolderOf(const std::string& file, uid_t owner);

}  // namespace tarnwick
