// The session-bus interface's calls as the service reads them: each method's arguments into the
// request it acts on, or the named error it answers with.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <string>

#include "companion/CompanionBus.hpp"
#include "core/base/InternetDate.hpp"

namespace tarnwick {
namespace {

// A connection that never connects: messages need one to be made, not to be sent.
sd_bus* unconnectedBus() {
  // Made once, on the first call, and shared by every message in these tests. If any setup step
  // fails the pointer is null and stays null for later calls.
  static sd_bus* bus = [] {
    int pair[2];
    sd_bus* made = nullptr;
    // The bus gets one end of the socket pair and the other end stays open without ever answering,
    // so starting succeeds while the handshake stays pending.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || sd_bus_new(&made) < 0 ||
        sd_bus_set_fd(made, pair[0], pair[0]) < 0 || sd_bus_start(made) < 0)
      return static_cast<sd_bus*>(nullptr);
    return made;
  }();
  return bus;
}

// The request read from a call of `member` whose arguments `append` adds.
BusRequest read(const char* member, const std::function<int(sd_bus_message*)>& append,
                Instant now) {
  sd_bus_message* call = nullptr;
  EXPECT_GE(sd_bus_message_new_method_call(unconnectedBus(), &call, "orvu.tarnwick.lid",
                                           "/orvu/tarnwick/lid", "orvu.tarnwick.lid", member),
            0);
  EXPECT_GE(append(call), 0);
  // sd-bus reads only sealed messages. Sealing fixes the contents and gives the call a cookie,
  // here 1, which sending would otherwise assign.
  EXPECT_GE(sd_bus_message_seal(call, 1, 0), 0);
  BusRequest request = readBusRequest(call, now);
  // The request is checked after this release, so nothing in it may point into the message's
  // memory.
  sd_bus_message_unref(call);
  return request;
}

// The fixed "now" for both tests, so the end times in the tables are ahead of it or not whatever
// the machine's clock says.
const Instant kNow = *parseInternetDate("2027-01-04T16:00:00Z");

TEST(CompanionBusCalls, ActivateReadsADurationAnEndTimeOrNeitherAndAPolicy) {
  const struct {
    // Zero seconds and an empty end time both mean "not given"; with neither, the session is
    // indefinite.
    std::uint64_t seconds;
    const char* until;
    const char* policy;
    // In the last row 17:30 at +01:00 is 16:30 UTC, half an hour after kNow, so the offset must be
    // applied.
    SessionEnding ending;
  } cases[] = {
      {0, "", "", SessionEnding::indefinite()},
      {1800, "", "systemOnly", SessionEnding::after(1800)},
      {0, "2027-01-04T17:30:00+01:00", "off",
       SessionEnding::until(*parseInternetDate("2027-01-04T16:30:00Z"))},
  };
  for (const auto& c : cases) {
    const BusRequest request = read(
        "Activate",
        [&](sd_bus_message* m) {
          return sd_bus_message_append(m, "tss", c.seconds, c.until, c.policy);
        },
        kNow);
    const auto* activation = std::get_if<BusActivation>(&request);
    ASSERT_NE(activation, nullptr) << c.seconds << " " << c.until;
    EXPECT_EQ(activation->ending, c.ending) << c.until;
    EXPECT_EQ(activation->policy, c.policy);
  }
}

// Besides end times, the rows cover a duration of 2^64 - 1 seconds, argument lists the member does
// not take, and an unknown member.
TEST(CompanionBusCalls, CallsThatCannotBeActedOnAreNamedErrors) {
  const struct {
    const char* member;
    std::function<int(sd_bus_message*)> append;
    std::string_view error;
  } cases[] = {
      // An end time that has come, even by a second, is refused rather than ending at once.
      {"Activate",
       [](sd_bus_message* m) {
         // The end time equals kNow exactly. The braces make the zero 64 bits wide, as "t" reads
         // it from the variadic arguments.
         return sd_bus_message_append(m, "tss", std::uint64_t{0}, "2027-01-04T16:00:00Z", "");
       },
       kBusRefused},
      {"Activate",
       [](sd_bus_message* m) {
         // Each value would do alone; a duration together with an end time is what makes the
         // arguments invalid.
         return sd_bus_message_append(m, "tss", std::uint64_t{10}, "2027-01-05T00:00:00Z", "");
       },
       kBusInvalidArguments},
      {"Activate",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "tss", ~std::uint64_t{0}, "", ""); },
       kBusInvalidArguments},
      {"Activate", [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 30U); },
       kBusInvalidArguments},
      {"Activate",
       [](sd_bus_message* m) {
         // The first three arguments are valid, so only the trailing string can cause the error.
         return sd_bus_message_append(m, "tsss", std::uint64_t{0}, "", "", "extra");
       },
       kBusInvalidArguments},
      {"Toggle", [](sd_bus_message* m) { return sd_bus_message_append(m, "b", 1); },
       kBusInvalidArguments},
      {"SetSettings", [](sd_bus_message*) { return 0; }, kBusInvalidArguments},
      {"Sleep", [](sd_bus_message*) { return 0; }, SD_BUS_ERROR_UNKNOWN_METHOD},
  };
  for (const auto& c : cases) {
    const BusRequest request = read(c.member, c.append, kNow);
    const auto* error = std::get_if<BusError>(&request);
    ASSERT_NE(error, nullptr) << c.member;
    EXPECT_EQ(error->name, c.error) << c.member << ": " << error->message;
    EXPECT_FALSE(error->message.empty());
  }
}

}  // namespace
}  // namespace tarnwick
