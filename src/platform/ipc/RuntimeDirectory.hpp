// The per-user directory that holds the service sockets, and the socket path of a service name.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// The session's runtime directory `xdgRuntimeDir` when it is set to an absolute path; otherwise
/// "<fallbackParent>/tarnwick-<uid>", which must be a directory of `uid`'s own that nobody else
/// can use (checkPrivateFolder, platform/fd/PrivateFolder.hpp; made with mode 0700 when missing
/// and `create`). Its path, or why no usable directory was found: the check's error, or
/// IpcError::foreignDirectory or IpcError::exposedDirectory.
Result<std::string> userRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid, bool create,
                                         std::string_view fallbackParent = "/tmp");

/// Where the service `serviceName` listens: the directory followed by "/" and the name.
std::string socketPath(std::string_view directory, std::string_view serviceName);

}  // namespace tarnwick
