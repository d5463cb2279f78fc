// The per-user directory that holds the service sockets, and the socket path of a service name.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// Checks that `path` is a directory of `uid`'s own that nobody else can use: not a symbolic
/// link, owned by `uid`, no access for group or others. With `create`, a missing directory is
/// made first with mode 0700.
Result<void> checkPrivateDirectory(const std::string& path, uid_t uid, bool create);

/// The session's runtime directory `xdgRuntimeDir` when it is set to an absolute path; otherwise
/// "<fallbackParent>/tarnwick-<uid>", checked by checkPrivateDirectory (and made when `create`).
/// Its path, or why no usable directory was found.
Result<std::string> userRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid, bool create,
                                         std::string_view fallbackParent = "/tmp");

/// Where the service `serviceName` listens: the directory followed by "/" and the name.
std::string socketPath(std::string_view directory, std::string_view serviceName);

}  // namespace tarnwick
