// The per-user socket directory on Linux.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"

namespace tarnwick {

Result<void> checkPrivateDirectory(const std::string& path, uid_t uid, bool create) {
  // An existing directory is no error here; it has to pass the same checks below as a new one.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return lastError("mkdir " + path);
  // Owner and mode are read through this descriptor, so both describe the directory that was
  // opened even if the path is renamed meanwhile.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return lastError("open " + path);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return lastError("fstat " + path);
  if (status.st_uid != uid) return SystemError{IpcError::foreignDirectory, path};
  // Mode 0700 leaves 0 under this mask and passes; 0750 leaves 0050 and fails.
  if ((status.st_mode & 0077) != 0) return SystemError{IpcError::exposedDirectory, path};
  return {};
}

Result<std::string> userRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid, bool create,
                                         std::string_view fallbackParent) {
  // The session's directory is returned as it stands, neither checked nor created. A null, empty
  // or relative value leads to the fallback, such as /tmp/tarnwick-1000 for uid 1000.
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') return std::string(xdgRuntimeDir);
  std::string path(fallbackParent);
  path += "/tarnwick-" + std::to_string(uid);
  if (const Result<void> checked = checkPrivateDirectory(path, uid, create); !checked)
    return checked.error();
  return path;
}

std::string socketPath(std::string_view directory, std::string_view serviceName) {
  std::string path(directory);
  path += '/';
  path += serviceName;
  return path;
}

}  // namespace tarnwick
