// One fuzz body for every JSON form of the core: reading never crashes, and a value that was read
// is written and read back equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "core/base/JsonCoding.hpp"

namespace tarnwick::fuzz {

// `read(JsonValue)` decodes a value; `write(value)` gives its JSON.
template <class Read, class Write>
int roundTrip(const std::uint8_t* data, std::size_t size, Read read, Write write) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const Json document = parseJson(bytes);
    const auto value = read(JsonValue(document));
    const Json written = write(value);
    const auto back = read(JsonValue(written));
    FUZZ_CHECK(back == value);
  } catch (const DecodingError&) {
  }
  return 0;
}

}  // namespace tarnwick::fuzz
