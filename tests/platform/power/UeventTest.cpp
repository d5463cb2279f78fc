// The uevent message reader on messages of the kernel's form and on broken ones, which lists they
// make stale, and the events socket's filter on who sent a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/power/PowerSupplyEvents.hpp"
#include "platform/power/Uevent.hpp"

namespace tarnwick {
namespace {

using namespace std::string_literals;

// Hand-built netlink messages go straight into the parser and the two list predicates as byte
// strings, and the last test sends one through a real socket. A message is a header of the form
// action@devpath, then KEY=value strings, each ended by a NUL. Because those NULs sit inside the
// text, the literals carry the s suffix; a plain C string would stop at the first one. The adapter
// message below serves all the tests: as a parsed row, as a change that is not thermal, and as the
// datagram a process sends.
const std::string kAddAC =
    "add@/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC\0ACTION=add\0"
    "DEVPATH=/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC\0SUBSYSTEM=power_supply\0"
    "POWER_SUPPLY_NAME=AC\0SEQNUM=4021\0"s;

// Both functions get the same raw bytes, so a row that parses to nothing also shows that a broken
// message marks no list as changed.
TEST(Uevent, ReadsTheKernelsFormAndTellsAChangedList) {
  struct Case {
    const char* what;
    std::string message;
    std::optional<Uevent> expected;
    bool changesList;
  };
  // The text ends inside the value of X, so padding added after it only lengthens that one
  // variable and the message keeps its form at any length.
  const std::string oversized = "add@/d\0SUBSYSTEM=power_supply\0X="s;
  // The text above is 32 bytes: 6 for the header, 22 for the subsystem, 2 for X= and two NULs. The
  // padding is therefore the limit less 33, and the closing NUL brings the message to exactly the
  // limit; one more x goes over it. A limit under 33 would wrap this unsigned subtraction.
  const std::string padding(kUeventMessageLimit - oversized.size() - 1, 'x');
  // Several rows carry no ACTION or DEVPATH variable, so their expected values can come only from
  // the header. The renamed supply must not take its path from DEVPATH_OLD, and XSUBSYSTEM must
  // not pass for SUBSYSTEM. The row cut in a variable ends after the letters SEQ, without a final
  // NUL.
  const Case cases[] = {
      {"an adapter added", kAddAC,
       Uevent{.action = "add",
              .devpath = "/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC",
              .subsystem = "power_supply"},
       true},
      {"a battery removed", "remove@/b\0SUBSYSTEM=power_supply\0"s,
       Uevent{.action = "remove", .devpath = "/b", .subsystem = "power_supply"}, true},
      {"a supply renamed", "move@/b\0DEVPATH_OLD=/a\0SUBSYSTEM=power_supply\0"s,
       Uevent{.action = "move", .devpath = "/b", .subsystem = "power_supply"}, true},
      {"a battery's charge changed", "change@/b\0SUBSYSTEM=power_supply\0"s,
       Uevent{.action = "change", .devpath = "/b", .subsystem = "power_supply"}, false},
      {"a real message of another subsystem",
       "change@/devices/virtual/net/lo\0ACTION=change\0DEVPATH=/devices/virtual/net/lo\0"
       "SUBSYSTEM=net\0SYNTH_UUID=0\0INTERFACE=lo\0IFINDEX=1\0SEQNUM=911\0"s,
       Uevent{.action = "change", .devpath = "/devices/virtual/net/lo", .subsystem = "net"}, false},
      {"no subsystem; a string without '=' and an empty one skipped",
       "add@/devices/BAT0\0POWER_SUPPLY\0\0XSUBSYSTEM=power_supply\0"s,
       Uevent{.action = "add", .devpath = "/devices/BAT0", .subsystem = ""}, false},
      {"at the size limit", oversized + padding + "\0"s,
       Uevent{.action = "add", .devpath = "/d", .subsystem = "power_supply"}, true},
      {"beyond the size limit", oversized + padding + "x\0"s, std::nullopt, false},
      {"cut short in a variable", kAddAC.substr(0, kAddAC.find("SEQNUM") + 3), std::nullopt, false},
      {"cut short in the header", "add@/devices/BAT0"s, std::nullopt, false},
      {"no NUL at all", "add@/devices/BAT0 SUBSYSTEM=power_supply"s, std::nullopt, false},
      {"empty", ""s, std::nullopt, false},
      {"udev's own form", "libudev\0\xfe\xed\xca\xfe"s + "SUBSYSTEM=power_supply\0"s, std::nullopt,
       false},
      {"a variable first", "SUBSYSTEM=power_supply\0ACTION=add\0"s, std::nullopt, false},
      {"no action", "@/devices/BAT0\0SUBSYSTEM=power_supply\0"s, std::nullopt, false},
      {"a devpath not from the root", "add@devices\0SUBSYSTEM=power_supply\0"s, std::nullopt,
       false},
      {"no devpath", "add@\0SUBSYSTEM=power_supply\0"s, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUevent(c.message), c.expected) << c.what;
    EXPECT_EQ(changesPowerSupplyList(c.message), c.changesList) << c.what;
  }
}

// The thermal class's devices (zones and cooling devices) coming and going make the zones' listing
// stale; nothing else does, and they leave the power supplies' alone.
TEST(Uevent, TellsAChangedListOfThermalZones) {
  struct Case {
    const char* what;
    std::string message;
    bool changesZones;
  };
  // The last row is the first one without its final NUL, so the different answer rests on that
  // byte alone.
  const Case cases[] = {
      {"a zone added", "add@/devices/virtual/thermal/thermal_zone3\0SUBSYSTEM=thermal\0"s, true},
      {"a cooling device removed",
       "remove@/devices/virtual/thermal/cooling_device1\0SUBSYSTEM=thermal\0"s, true},
      {"a zone renamed", "move@/devices/virtual/thermal/thermal_zone4\0SUBSYSTEM=thermal\0"s, true},
      {"a zone's trip point crossed",
       "change@/devices/virtual/thermal/thermal_zone0\0SUBSYSTEM=thermal\0"s, false},
      {"a power supply added", kAddAC, false},
      {"cut short", "add@/devices/virtual/thermal/thermal_zone3\0SUBSYSTEM=thermal"s, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(changesThermalZoneList(c.message), c.changesZones) << c.what;
    // The adapter is the one power supply row here, so comparing with it stands in for a further
    // column. The string comparison covers the full length, embedded NULs included.
    EXPECT_EQ(changesPowerSupplyList(c.message), c.message == kAddAC) << c.what;
  }
}

// What a process sends to the socket is not the kernel's word, even in the kernel's form; the
// socket is never left blocking or open across exec.
TEST(PowerSupplyEvents, OnlyTheKernelIsHeard) {
  Result<PowerSupplyEvents> events = PowerSupplyEvents::open();
  ASSERT_TRUE(events) << events.error().message();
  EXPECT_TRUE(::fcntl(events->fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(events->fd(), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(events->drain(), StaleLists{}) << "nothing pending";

  sockaddr_nl own{};
  socklen_t size = sizeof own;
  // The message must be addressed to the port id the events socket is bound to, and that is read
  // back from the socket here.
  ASSERT_EQ(::getsockname(events->fd(), reinterpret_cast<sockaddr*>(&own), &size), 0);
  const int sender = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  ASSERT_GE(sender, 0);
  // Group 0 with a port id makes this a message to one socket, not a broadcast to the listeners of
  // a group.
  const sockaddr_nl to{.nl_family = AF_NETLINK, .nl_pad = 0, .nl_pid = own.nl_pid, .nl_groups = 0};
  const ssize_t sent = ::sendto(sender, kAddAC.data(), kAddAC.size(), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Kept before close, which may overwrite errno.
  const int error = errno;
  ::close(sender);
  if (sent < 0 && error == EPERM) GTEST_SKIP() << "only a privileged process may send here";
  // A failure other than EPERM ends the test here, so the check below cannot pass merely because
  // nothing was sent.
  ASSERT_EQ(sent, static_cast<ssize_t>(kAddAC.size()));
  // The first test finds that these same bytes change the power supply list, so an empty result
  // here comes from who sent them, not from what they say.
  EXPECT_EQ(events->drain(), StaleLists{}) << "a process's message";
  EXPECT_EQ(events->drain(), StaleLists{}) << "and it was taken";
}

}  // namespace
}  // namespace tarnwick
