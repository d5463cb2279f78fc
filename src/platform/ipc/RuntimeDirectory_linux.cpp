// The per-user socket directory on Linux.
#include "platform/fd/PrivateFolder.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"

namespace tarnwick {

Result<std::string> userRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid, bool create,
                                         std::string_view fallbackParent) {
  // Null, an empty string and a relative path all fail this test and fall through to the per-user
  // folder; an absolute path is returned as given, and `create` plays no part.
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') return std::string(xdgRuntimeDir);
  std::string path(fallbackParent);
  // With the default parent, uid 1000 gives "/tmp/tarnwick-1000".
  path += "/tarnwick-" + std::to_string(uid);
  const Result<FolderPrivacy> privacy =
      checkPrivateFolder(path, uid, create ? MissingFolder::make : MissingFolder::fail);
  // The error must be ruled out first, since the comparisons below dereference the result.
  if (!privacy) return privacy.error();
  if (*privacy == FolderPrivacy::otherOwner) return SystemError{IpcError::foreignDirectory, path};
  if (*privacy == FolderPrivacy::openToOthers) return SystemError{IpcError::exposedDirectory, path};
  return path;
}

std::string socketPath(std::string_view directory, std::string_view serviceName) {
  // "/run/user/1000" and "demo" give "/run/user/1000/demo"; nothing is created or looked up here.
  std::string path(directory);
  path += '/';
  path += serviceName;
  return path;
}

}  // namespace tarnwick
