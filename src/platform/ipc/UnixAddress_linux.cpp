// Unix-domain socket addresses.
#include <sys/socket.h>

#include <cstring>

#include "platform/ipc/UnixAddress.hpp"

namespace tarnwick {

// Builds an AF_UNIX address from a path; one that leaves no byte for the terminating zero, 108
// bytes or more on Linux, is refused.
Result<sockaddr_un> unixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return SystemError{std::make_error_code(std::errc::filename_too_long), path};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace tarnwick
