// The address of a Unix-domain socket by its path, for binding and connecting alike.
#pragma once

#include <sys/un.h>

#include <string>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// The address of the socket at `path`; ENAMETOOLONG when the path and its terminating zero do not
/// fit, so a long path is never cut to another one.
Result<sockaddr_un> unixAddress(const std::string& path);

}  // namespace tarnwick
