// The method calls of the companion's session-bus interface, under the fuzzer: a call of any
// member with a body of any types and values is read without crashing, into either a request whose
// parts hold together or a named error with a message.
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "BusMessageBytes.hpp"
#include "FuzzCheck.hpp"
#include "companion/CompanionBus.hpp"

namespace {

using fuzzing::appendBody;
using fuzzing::Bytes;
using fuzzing::unconnectedBus;

constexpr std::array<const char*, 7> kMembers{"Activate",    "Deactivate", "Toggle",  "GetSettings",
                                              "SetSettings", "Introspect", "activate"};

void check(const tarnwick::BusRequest& request, std::string_view member, tarnwick::Instant now) {
  using namespace tarnwick;
  if (const auto* error = std::get_if<BusError>(&request)) {
    FUZZ_CHECK(!error->message.empty());
    FUZZ_CHECK(error->name == kBusInvalidArguments || error->name == kBusRefused ||
               error->name == SD_BUS_ERROR_UNKNOWN_METHOD);
    return;
  }
  if (const auto* activation = std::get_if<BusActivation>(&request)) {
    FUZZ_CHECK(member == "Activate");
    FUZZ_CHECK(activation->policy.empty() || activation->policy == "off" ||
               activation->policy == "systemOnly" || activation->policy == "systemAndDisplay");
    if (const auto until = activation->ending.instant())
      FUZZ_CHECK(secondsBetween(*until, now) > 0);
    if (const auto duration = activation->ending.duration()) FUZZ_CHECK(*duration > 0);
    return;
  }
  if (const auto* command = std::get_if<BusCommand>(&request)) {
    FUZZ_CHECK(
        (member == "Deactivate" && command->command.kind() == URLCommand::Kind::deactivate) ||
        (member == "Toggle" && command->command.kind() == URLCommand::Kind::toggle));
    return;
  }
  FUZZ_CHECK(std::holds_alternative<BusSettingsRead>(request) ? member == "GetSettings"
                                                              : member == "SetSettings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const char* member = kMembers[bytes.next() % kMembers.size()];
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(unconnectedBus(), &call, "orvu.tarnwick.lid",
                                     "/orvu/tarnwick/lid", "orvu.tarnwick.lid", member) < 0)
    std::abort();
  appendBody(call, bytes);
  // The instant the end times are read against: any, 2001 onwards as the service's clock is.
  const tarnwick::Instant now =
      tarnwick::instantFromUnix(978307200.0 + static_cast<double>(bytes.number<std::uint32_t>()));
  if (sd_bus_message_seal(call, 1, 0) >= 0) check(tarnwick::readBusRequest(call, now), member, now);
  sd_bus_message_unref(call);
  return 0;
}
