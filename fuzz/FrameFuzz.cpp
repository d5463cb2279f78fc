// The relay's frame reader under the fuzzer: any byte stream, cut into any pieces, is read without
// crashing or holding more than one frame's worth of bytes, and every frame read is written back
// to the same bytes' meaning.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "platform/ipc/Frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  FrameReader reader;
  std::size_t at = 0;
  // Each piece is led by one byte giving its length, so the fuzzer also chooses where reads split.
  while (at < size && !reader.broken()) {
    const std::size_t length = std::min<std::size_t>(data[at] + 1u, size - at - 1);
    const std::string_view piece(reinterpret_cast<const char*>(data) + at + 1, length);
    at += 1 + length;
    reader.append(piece);
    while (const auto frame = reader.next()) {
      const auto bytes = encodeFrame(frame->selector, frame->payload);
      FUZZ_CHECK(bytes.has_value());
      FrameReader again;
      again.append(*bytes);
      const auto back = again.next();
      FUZZ_CHECK(back && *back == *frame && again.pending() == 0);
    }
    FUZZ_CHECK(reader.broken() || reader.pending() <= kMaximumFrameLength + 4);
  }
  if (reader.broken()) FUZZ_CHECK(!reader.next());
  return 0;
}
