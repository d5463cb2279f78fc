// The BatteryRule JSON form under the fuzzer.
#include "JsonFormFuzz.hpp"
#include "core/awake/AwakeDecision.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  return fuzz::roundTrip(
      data, size, [](const JsonValue& v) { return BatteryRule::fromJson(v); },
      [](const auto& value) { return value.toJson(); });
}
