// The kernel's word that a power supply or a thermal zone was added or removed, as a descriptor a
// loop waits on, so a reader of the power_supply or thermal folder lists it again then and only
// then.
#pragma once

#include <utility>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// Which lists the uevents drained made stale.
struct StaleLists {
  bool powerSupplies = false;
  bool thermalZones = false;
  friend bool operator==(const StaleLists&, const StaleLists&) = default;
};

/// A uevent socket (NETLINK_KOBJECT_UEVENT, the kernel's multicast group) that tells when the list
/// of power supplies or of thermal zones changed. Use: a long-lived owner of a
/// SysfsPowerSourceReader opens it once, before the reader's first listing so nothing added in
/// between goes unseen; it waits on fd() beside its other descriptors, calls drain() when that
/// turns readable, and calls the reader's rescan() before its next read when drain() says so. The
/// folder is then listed at the kernel's word alone, never at a poll. A sandbox that restricts
/// address families must allow AF_NETLINK (a private network namespace of the initial user
/// namespace still receives device uevents).
class PowerSupplyEvents {
 public:
  /// Opens the socket: non-blocking, closed on exec, with a small receive buffer (a burst beyond
  /// it is lost, and drain() reports the loss).
  static Result<PowerSupplyEvents> open();

  /// The descriptor that turns readable when a message is pending.
  int fd() const { return socket_.get(); }

  /// Reads the pending messages without blocking (at most a bounded number a call; the descriptor
  /// stays readable when more remain). A list is stale when a message from the kernel told of one
  /// of its devices added, removed or moved; both are when messages were lost. Messages from any
  /// other sender, and messages longer than kUeventMessageLimit, are dropped.
  StaleLists drain();

 private:
  explicit PowerSupplyEvents(UniqueFd socket) : socket_(std::move(socket)) {}

  UniqueFd socket_;
};

}  // namespace tarnwick
