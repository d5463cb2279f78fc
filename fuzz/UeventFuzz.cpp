// The uevent message reader under the fuzzer: any bytes are read without crashing; a message read
// is NUL-terminated and within the size limit, its parts are views into it without a NUL, and
// only a power supply's add, remove or move says the list changed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "platform/power/Uevent.hpp"

namespace {

bool within(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const auto event = parseUevent(message);
  const bool changes = changesPowerSupplyList(message);
  if (!event) {
    FUZZ_CHECK(!changes);
    return 0;
  }
  FUZZ_CHECK(!message.empty() && message.size() <= kUeventMessageLimit && message.back() == '\0');
  FUZZ_CHECK(!event->action.empty() && event->devpath.starts_with('/'));
  for (const std::string_view part : {event->action, event->devpath, event->subsystem}) {
    FUZZ_CHECK(within(part, message));
    FUZZ_CHECK(part.find('\0') == std::string_view::npos);
  }
  FUZZ_CHECK(event->action.data() == message.data());
  FUZZ_CHECK(changes ==
             (event->subsystem == "power_supply" &&
              (event->action == "add" || event->action == "remove" || event->action == "move")));
  return 0;
}
