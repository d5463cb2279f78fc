// The companion's settings file under the fuzzer.
#include "JsonFormFuzz.hpp"
#include "companion/client/CompanionSettings.hpp"

// Decodes settings from JSON bytes, writes them out, decodes that again and aborts if the two
// differ.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  // Input refused with a DecodingError ends the run normally.
  return fuzz::roundTrip(
      data, size, [](const JsonValue& v) { return CompanionSettings::fromJson(v); },
      [](const auto& value) { return value.toJson(); });
}
