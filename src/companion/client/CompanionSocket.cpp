// The current user's companion socket, in the runtime directory the service listens in.
#include "companion/client/CompanionSocket.hpp"

#include <unistd.h>

#include <cstdlib>

#include "companion/client/CompanionWire.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"

namespace tarnwick {

Result<std::string> currentUserSocket() {
  const Result<std::string> runtime =
      userRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), /*create=*/false);
  if (!runtime) return runtime.error();
  return socketPath(*runtime, kCompanionServiceName);
}

}  // namespace tarnwick
