// The relay agent's loop: keeps the user's relayed copy in step with the companion app's lease,
// following the leases the app sends and otherwise the lease file in its group container.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/lid/Time.hpp"
#include "relay/RelayReceiver.hpp"

namespace tarnwick {

/// The pause after each pass of the loop.
inline constexpr Seconds kRelayPollInterval = 2;

/// The companion app's lease file: "lease.json" in the first entry of `groupContainers`, in
/// listing order, whose name ends with the bare application group ("group.orvu.tarnwick") and
/// where something exists at that path. Nothing when the directory cannot be listed or no entry has
/// one.
std::optional<std::string> groupContainerLease(const std::string& groupContainers);

class RelayAgent {
 public:
  /// `groupContainers` is the user's "Library/Group Containers" folder. `receiver` must outlive
  /// the agent.
  RelayAgent(RelayReceiver& receiver, std::string groupContainers, Clock clock, LogSink log);

  /// One pass: follows the app while its last lease is younger than the silence limit, else
  /// copies the container's lease file (at most LidLease::maximumFileSize bytes) or removes the
  /// copy. Returns the pass's message, its paths and error texts escaped for the log.
  std::string pass();
  /// One pass, logging its message unless it is the one logged last.
  void step();
  /// Steps forever, pausing kRelayPollInterval after each pass.
  [[noreturn]] void run(const std::function<void(Seconds)>& sleep);

 private:
  RelayReceiver& receiver_;
  std::string groupContainers_;
  Clock clock_;
  LogSink log_;
  std::string lastMessage_;
};

}  // namespace tarnwick
