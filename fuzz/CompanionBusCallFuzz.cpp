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

#include "FuzzCheck.hpp"
#include "companion/CompanionBus.hpp"

namespace {

// The fuzzer's bytes, taken one value at a time; zeros once they run out.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t next() { return size == 0 ? 0 : (--size, *data++); }
  std::string text() {
    std::string taken;
    for (std::uint8_t length = next(); length != 0 && size != 0; --length)
      taken.push_back(static_cast<char>(next()));
    return taken;
  }
  template <class T>
  T number() {
    T value{};
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value = static_cast<T>((static_cast<std::uint64_t>(value) << 8) | next());
    return value;
  }
};

// A connection that never connects: messages need one to be made, not to be read.
sd_bus* unconnectedBus() {
  static sd_bus* bus = [] {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    sd_bus* made = nullptr;
    if (sd_bus_new(&made) < 0 || sd_bus_set_fd(made, pair[0], pair[0]) < 0 ||
        sd_bus_start(made) < 0)
      std::abort();
    return made;
  }();
  return bus;
}

// Appends values to `message` as the bytes choose them; a value sd-bus refuses (a string that is
// not UTF-8) ends the body there.
void appendBody(sd_bus_message* message, Bytes& bytes) {
  for (int values = bytes.next() % 8; values > 0; --values) {
    int r = 0;
    switch (bytes.next() % 10) {
      case 0:
        r = sd_bus_message_append(message, "y", bytes.next());
        break;
      case 1:
        r = sd_bus_message_append(message, "b", static_cast<int>(bytes.next() % 3));
        break;
      case 2:
        r = sd_bus_message_append(message, "i", bytes.number<std::int32_t>());
        break;
      case 3:
        r = sd_bus_message_append(message, "u", bytes.number<std::uint32_t>());
        break;
      case 4:
        r = sd_bus_message_append(message, "t", bytes.number<std::uint64_t>());
        break;
      case 5:
        r = sd_bus_message_append(message, "s", bytes.text().c_str());
        break;
      case 6:
        r = sd_bus_message_append(message, "o", ("/" + bytes.text()).c_str());
        break;
      case 7: {
        const std::string a = bytes.text();
        const std::string b = bytes.text();
        r = sd_bus_message_append(message, "as", 2, a.c_str(), b.c_str());
        break;
      }
      case 8: {
        const std::string text = bytes.text();
        r = sd_bus_message_append(message, "v", "s", text.c_str());
        break;
      }
      default:
        r = sd_bus_message_append(message, "a{sv}", 1, "reason", "u",
                                  bytes.number<std::uint32_t>());
        break;
    }
    if (r < 0) return;
  }
}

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
