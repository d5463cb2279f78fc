// Listening sockets for service names: made in the runtime directory, or handed over by the
// service manager (systemd socket activation: LISTEN_PID, LISTEN_FDS, LISTEN_FDNAMES).
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// A listening Unix stream socket, non-blocking and close-on-exec, for one service name.
struct Listener {
  std::string serviceName;
  UniqueFd socket;
};

/// A descriptor the service manager handed over, with the name it gave it.
struct ActivatedSocket {
  std::string name;
  int fd;
};

/// A service name that has no listener, and why.
struct ListenerFailure {
  std::string serviceName;
  SystemError error;
};

/// The outcome of opening the listeners of several service names: each name is in one list.
struct Listeners {
  std::vector<Listener> open;  // in the order of the service names
  std::vector<ListenerFailure> failed;
};

/// Binds and listens at `path`. A socket file left there by an earlier run is replaced; one a
/// server still listens on fails with "Address already in use", the context naming the server's
/// process ("PATH is served by process PID"); any other kind of file is left alone and fails with
/// "File exists".
Result<UniqueFd> listenAt(const std::string& path);

/// Takes over the descriptor `fd` the service manager handed over, when it is a listening Unix
/// stream socket, made non-blocking and close-on-exec; it is closed when it is not.
Result<UniqueFd> adoptListener(int fd);

/// The descriptors handed to process `self`: none unless `listenPid` names it; otherwise
/// `listenFds` descriptors from `firstFd` on, named in order by the colon-separated
/// `listenFdNames` (a descriptor without a name gets the empty name).
std::vector<ActivatedSocket> activatedSockets(const char* listenPid, const char* listenFds,
                                              const char* listenFdNames, pid_t self,
                                              int firstFd = 3);

/// One listener per service name, in order: the handed-over socket of that name when there is one,
/// else a new socket in the runtime directory (`xdgRuntimeDir`, else the private fallback of `uid`,
/// made when missing). Handed-over sockets with other names are ignored.
Listeners openListeners(std::span<const std::string> serviceNames,
                        const std::vector<ActivatedSocket>& activated, const char* xdgRuntimeDir,
                        uid_t uid);

}  // namespace tarnwick
