// The relay's wire format: one-way messages framed as a selector and a payload on a stream socket.
//
// A stream carries any number of frames back to back. Each frame is:
//
//   length          4 bytes, unsigned, big-endian: how many bytes of the frame follow (1 to 65536)
//   selectorLength  1 byte: how many of those bytes are the selector (at least 1)
//   selector        selectorLength bytes naming the message ("relay:" or "revoke")
//   payload         the remaining length - 1 - selectorLength bytes
//
// A length of 0 or above 65536, or a selector longer than the frame, breaks the stream; so does a
// frame that is no message of the protocol: an unknown selector, or "revoke" with a payload. The
// receiver then closes that connection. Nothing is ever sent back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/lid/LeaseRelay.hpp"

namespace tarnwick {

/// The most bytes a frame may hold after its length field.
inline constexpr std::size_t kMaximumFrameLength = 64 * 1024;

/// The selectors of LeaseRelaying.
inline constexpr std::string_view kRelaySelector = "relay:";
inline constexpr std::string_view kRevokeSelector = "revoke";

struct Frame {
  std::string selector;
  std::string payload;

  friend bool operator==(const Frame&, const Frame&) = default;
};

/// The bytes of one frame; nothing when the selector is empty or longer than 255 bytes, or the
/// frame would exceed kMaximumFrameLength.
std::optional<std::string> encodeFrame(std::string_view selector, std::string_view payload);

/// Cuts a byte stream into frames. Holds at most one partial frame, so its memory stays bounded
/// by kMaximumFrameLength and what a single append adds.
class FrameReader {
 public:
  /// Adds bytes received from the stream.
  void append(std::string_view bytes);
  /// The next complete frame, or nothing when more bytes are needed or the stream is broken.
  std::optional<Frame> next();
  /// Whether the stream broke the format; no frame comes out after that.
  bool broken() const { return broken_; }
  /// Bytes held that do not yet make a frame.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

/// Calls the LeaseRelaying method that `frame` names; false when it names none.
bool deliverFrame(const Frame& frame, LeaseRelaying& object);

}  // namespace tarnwick
