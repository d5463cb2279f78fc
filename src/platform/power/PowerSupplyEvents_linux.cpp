// The uevent socket: bound to the kernel's multicast group, read with recvmsg to learn the sender.
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <string_view>

#include "platform/power/PowerSupplyEvents.hpp"
#include "platform/power/Uevent.hpp"

namespace tarnwick {
namespace {

// The kernel's multicast group of uevents (udev's own rebroadcast is group 2).
constexpr unsigned kKernelGroup = 1;
// Room for a few dozen messages; a burst beyond it, as at start-up, is lost and reported.
constexpr int kReceiveBuffer = 64 * 1024;
// The most messages one drain() takes, so a flood never keeps the loop from its other work.
constexpr int kMessagesPerDrain = 256;

}  // namespace

Result<PowerSupplyEvents> PowerSupplyEvents::open() {
  UniqueFd socket(
      ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
  if (!socket) return lastError("socket NETLINK_KOBJECT_UEVENT");
  const int size = kReceiveBuffer;
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
    return lastError("setsockopt SO_RCVBUF");
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelGroup;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return lastError("bind NETLINK_KOBJECT_UEVENT");
  return PowerSupplyEvents(std::move(socket));
}

StaleLists PowerSupplyEvents::drain() {
  StaleLists stale;
  char buffer[kUeventMessageLimit];
  for (int taken = 0; taken < kMessagesPerDrain; ++taken) {
    sockaddr_nl sender{};
    iovec part{.iov_base = buffer, .iov_len = sizeof buffer};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t size = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT);
    if (size < 0) {
      if (errno == EINTR) continue;
      // The buffer overflowed: any of the messages lost may have told of a supply or a zone.
      if (errno == ENOBUFS) {
        stale = {.powerSupplies = true, .thermalZones = true};
        continue;
      }
      break;  // nothing more pending (EAGAIN), or a failure the next wait shows again
    }
    if ((message.msg_flags & MSG_TRUNC) != 0) continue;  // longer than any message of the kernel
    // Only the kernel sends from port 0; a process's message is never the kernel's word.
    if (message.msg_namelen != sizeof sender || sender.nl_family != AF_NETLINK ||
        sender.nl_pid != 0)
      continue;
    const std::string_view text(buffer, static_cast<std::size_t>(size));
    if (changesPowerSupplyList(text)) stale.powerSupplies = true;
    if (changesThermalZoneList(text)) stale.thermalZones = true;
  }
  return stale;
}

}  // namespace tarnwick
