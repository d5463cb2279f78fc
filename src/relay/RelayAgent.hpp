// The relay agent's pass: keeps the user's relayed copy in step with the companion app's lease,
// following the leases the app sends and otherwise the app's lease file.
#pragma once

#include <optional>
#include <string>

#include "core/base/Time.hpp"
#include "places/RelayFiles.hpp"
#include "relay/RelayReceiver.hpp"

namespace tarnwick {

/// The time from one pass of the agent's loop to the next, unless a change in the app's folders
/// brings the next one forward.
inline constexpr Seconds kRelayPollInterval = 2;

/// The companion app's lease file: "lease.json" in the first entry of `groupContainers`, in
/// listing order, whose name ends with the bare application group ("group.orvu.tarnwick") and
/// where something exists at that path. Nothing when the directory cannot be listed or no entry has
/// one.
std::optional<std::string> groupContainerLease(const std::string& groupContainers);

/// The source's lease file: the group containers' one, or the file when something exists there.
std::optional<std::string> findLeaseFile(const LeaseSource& source);

class RelayAgent {
 public:
  /// `source` is where the app keeps its lease file (the user's "Library/Group Containers" folder
  /// on the Mac). `receiver` must outlive the agent.
  RelayAgent(RelayReceiver& receiver, LeaseSource source, Clock clock, WriteLog log);

  /// One pass: follows the app while its last lease is younger than the silence limit, else
  /// copies the container's lease file (at most LidLease::maximumFileSize bytes) or removes the
  /// copy. Returns the pass's message, its paths and error texts escaped for the log.
  std::string pass();
  /// One pass, logging its message unless it is the one logged last.
  void step();

 private:
  RelayReceiver& receiver_;
  LeaseSource source_;
  Clock clock_;
  WriteLog log_;
  std::string lastMessage_;
};

}  // namespace tarnwick
