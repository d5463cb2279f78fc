// The state frames the tray indicator reads from the companion service, under the fuzzer: any
// stream of bytes, cut into any pieces, is read without crashing, and a state that was read is
// written and read back equal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "companion/client/CompanionAnswers.hpp"
#include "platform/ipc/Frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  // Both ways in: the bytes as a state frame's payload, and as the stream itself.
  if (const auto state = stateAnswer(Frame{
          std::string(kStateSelector), std::string(reinterpret_cast<const char*>(data), size)})) {
    try {
      const auto again = stateAnswer(Frame{std::string(kStateSelector), state->toJson().dump()});
      FUZZ_CHECK(again && *again == *state);
    } catch (const DecodingError& error) {
      // An instant that seconds since 1970 cannot hold as JSON is not written.
      FUZZ_CHECK(error.kind() == DecodingError::Kind::invalidValue);
    }
  }
  FrameReader reader;
  std::size_t at = 0;
  while (at < size && !reader.broken()) {
    const std::size_t length = std::min<std::size_t>(data[at] + 1u, size - at - 1);
    reader.append(std::string_view(reinterpret_cast<const char*>(data) + at + 1, length));
    at += 1 + length;
    while (const auto frame = reader.next()) (void)stateAnswer(*frame);
  }
  return 0;
}
