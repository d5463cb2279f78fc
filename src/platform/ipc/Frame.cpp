// The framed wire format: encoding and stream cutting.
#include "platform/ipc/Frame.hpp"

#include <cstdint>

namespace tarnwick {

namespace {

constexpr std::size_t kLengthField = 4;
constexpr std::size_t kMaximumSelector = 255;
// The most an empty reader keeps allocated: enough for a small frame.
constexpr std::size_t kKeptCapacity = 512;

}  // namespace

std::optional<std::string> encodeFrame(std::string_view selector, std::string_view payload) {
  if (selector.empty() || selector.size() > kMaximumSelector) return std::nullopt;
  // The count covers the selector length byte but not the length field: selector "ab" with a
  // 3-byte payload gives 6, and 10 bytes on the wire.
  const std::size_t length = 1 + selector.size() + payload.size();
  // The payload is also tested alone, because the sum could wrap round to a small number for a
  // huge size.
  if (payload.size() > kMaximumFrameLength || length > kMaximumFrameLength) return std::nullopt;
  std::string bytes;
  bytes.reserve(kLengthField + length);
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((length >> shift) & 0xff);
  bytes += static_cast<char>(selector.size());
  bytes += selector;
  bytes += payload;
  return bytes;
}

void FrameReader::append(std::string_view bytes) {
  if (broken_) return;
  if (start_ > 0 && start_ == buffer_.size()) release();
  buffer_ += bytes;
}

void FrameReader::release() {
  start_ = 0;
  // A large buffer goes back to the allocator; a small one is kept for the next frame.
  if (buffer_.capacity() > kKeptCapacity)
    std::string().swap(buffer_);
  else
    buffer_.clear();
}

std::optional<Frame> FrameReader::next() {
  if (broken_ || pending() < kLengthField) return std::nullopt;
  const auto* at = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
  const std::uint32_t length = (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                               (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
  if (length == 0 || length > maximumLength_) {
    broken_ = true;
    return std::nullopt;
  }
  // The selector's length is judged as soon as it arrives, before the rest of the frame.
  if (pending() > kLengthField) {
    const std::size_t selectorLength = at[kLengthField];
    if (selectorLength == 0 || selectorLength > length - 1) {
      broken_ = true;
      return std::nullopt;
    }
  }
  if (pending() < kLengthField + length) return std::nullopt;

  const std::size_t selectorLength = at[kLengthField];
  const std::size_t selectorAt = start_ + kLengthField + 1;
  Frame frame{buffer_.substr(selectorAt, selectorLength),
              buffer_.substr(selectorAt + selectorLength, length - 1 - selectorLength)};
  start_ += kLengthField + length;
  // Keep the buffer from growing with a long stream of frames.
  if (start_ == buffer_.size()) {
    release();
  } else if (start_ >= kMaximumFrameLength) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return frame;
}

}  // namespace tarnwick
