// The command message the companion service reads from its socket, under the fuzzer: reading never
// crashes, and a command that was read is written and read back equal.
#include <string_view>

#include "FuzzCheck.hpp"
#include "companion/client/CompanionWire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  const std::optional<URLCommand> command =
      commandFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!command) return 0;
  try {
    FUZZ_CHECK(commandFromJson(commandToJson(*command)) == command);
  } catch (const DecodingError& error) {
    // An instant that seconds since 1970 cannot hold as JSON is not written.
    FUZZ_CHECK(error.kind() == DecodingError::Kind::invalidValue);
  }
  return 0;
}
