// A wire format for one-way messages on a stream socket: each framed as a selector and a payload.
//
// A stream carries any number of frames back to back. Each frame is:
//
//   length          4 bytes, unsigned, big-endian: how many bytes of the frame follow (1 to 65536)
//   selectorLength  1 byte: how many of those bytes are the selector (at least 1)
//   selector        selectorLength bytes naming the message
//   payload         the remaining length - 1 - selectorLength bytes
//
// A length of 0 or above 65536, or a selector longer than the frame, breaks the stream. Which
// selectors and payloads make a message is the business of the protocol carried; the message
// server closes a connection whose frame that protocol refuses. Nothing is ever sent back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// The most bytes a frame may hold after its length field.
inline constexpr std::size_t kMaximumFrameLength = std::size_t{64} * 1024;

/// One complete frame: the selector naming the message and the payload bytes.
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
  /// A reader of frames of at most `maximumLength` bytes after the length field (at most
  /// kMaximumFrameLength); a longer one breaks the stream as soon as its length arrives.
  explicit FrameReader(std::size_t maximumLength = kMaximumFrameLength)
      : maximumLength_(maximumLength < kMaximumFrameLength ? maximumLength : kMaximumFrameLength) {}
  /// Adds bytes received from the stream.
  void append(std::string_view bytes);
  /// The next complete frame, or nothing when more bytes are needed or the stream is broken.
  std::optional<Frame> next();
  /// Whether the stream broke the format; no frame comes out after that.
  bool broken() const { return broken_; }
  /// Bytes held that do not yet make a frame.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  // Lets go of the buffer's memory once it holds nothing, so an idle reader costs next to none.
  void release();

  std::size_t maximumLength_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

}  // namespace tarnwick
