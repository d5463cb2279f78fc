// `tarnwick --serve`: the per-user service. It answers commands on its socket and steps the
// companion every poll interval and at once on each command, until a termination signal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companion/CompanionSetup.hpp"
#include "platform/ipc/Listener.hpp"

namespace tarnwick {

/// Where the service listens and how often it steps.
struct ServiceSetup {
  CompanionSetup companion;
  /// Sockets handed over by the service manager; the service's own is taken from them when there.
  std::vector<ActivatedSocket> activated;
  /// The session's runtime directory (XDG_RUNTIME_DIR), unset when there is none.
  std::optional<std::string> xdgRuntimeDir;
  Seconds pollInterval;
  /// The pause while there is nothing to watch (no session, no trigger, nothing held): only new
  /// settings can change that without a command, and a command is served at once anyway.
  Seconds restingInterval;
};

/// Runs the service: listens (peers of other users are refused), polls at once and every poll
/// interval (the resting interval while there is nothing to watch), answers each command with the
/// state after it. A termination signal revokes the lid
/// lease, releases the inhibitors and returns 0; a socket it cannot listen on returns 1.
int runService(ServiceSetup setup);

}  // namespace tarnwick
