// The per-user socket directory on Linux.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"

namespace tarnwick {

std::error_code checkPrivateDirectory(const std::string& path, uid_t uid, bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return {errno, std::generic_category()};
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {errno, std::generic_category()};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return {errno, std::generic_category()};
  if (status.st_uid != uid) return IpcError::foreignDirectory;
  if ((status.st_mode & 0077) != 0) return IpcError::exposedDirectory;
  return {};
}

RuntimeDirectory userRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid, bool create,
                                      std::string_view fallbackParent) {
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') return {xdgRuntimeDir, {}};
  std::string path(fallbackParent);
  path += "/tarnwick-" + std::to_string(uid);
  if (const std::error_code error = checkPrivateDirectory(path, uid, create)) return {{}, error};
  return {path, {}};
}

std::string socketPath(std::string_view directory, std::string_view serviceName) {
  std::string path(directory);
  path += '/';
  path += serviceName;
  return path;
}

}  // namespace tarnwick
