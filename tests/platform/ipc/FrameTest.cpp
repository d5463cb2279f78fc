// The framed wire format: encoding, and cutting a stream wherever it is split.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/ipc/Frame.hpp"

namespace tarnwick {
namespace {

// Checks that encodeFrame and FrameReader agree on one layout: a four-byte big-endian length, one
// byte of selector length, the selector, then the payload. Expected bytes are built by hand with
// header(), encoded frames are fed back through the reader in pieces, and malformed headers are
// fed in last. A reader is driven by appending bytes and calling next() until it yields nothing;
// broken() then tells a bad stream from one that needs more bytes.
std::string header(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
          static_cast<char>(length >> 8), static_cast<char>(length)};
}

TEST(Frame, EncodesLengthSelectorAndPayload) {
  // The length counts the selector's own length byte too: 1 + 6 + 0 = 7 here, and 1 + 6 + 2 = 9
  // for the next frame.
  EXPECT_EQ(encodeFrame("revoke", ""), header(7) + "\x06revoke");
  EXPECT_EQ(encodeFrame("relay:", "{}"), header(9) + "\x06relay:{}");
  // The bound counts everything after the length field.
  const std::string fits(kMaximumFrameLength - 7, 'x');
  ASSERT_TRUE(encodeFrame("relay:", fits));
  EXPECT_EQ(encodeFrame("relay:", fits)->size(), 4 + kMaximumFrameLength);
  EXPECT_FALSE(encodeFrame("relay:", fits + "x"));
  EXPECT_FALSE(encodeFrame("", "x"));
  EXPECT_FALSE(encodeFrame(std::string(256, 's'), ""));
}

TEST(Frame, CutsAStreamWhereverItIsSplit) {
  const std::vector<Frame> frames = {{"relay:", "{\"a\":1}"},
                                     {"revoke", ""},
                                     {"relay:", std::string(kMaximumFrameLength - 7, 'z')},
                                     {"relay:", ""}};
  std::string stream;
  for (const Frame& f : frames) stream += *encodeFrame(f.selector, f.payload);

  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
    FrameReader reader;
    std::vector<Frame> out;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      reader.append(std::string_view(stream).substr(at, chunk));
      while (auto frame = reader.next()) out.push_back(*frame);
      EXPECT_LE(reader.pending(), 4 + kMaximumFrameLength + chunk);
    }
    EXPECT_FALSE(reader.broken()) << "chunk " << chunk;
    EXPECT_EQ(out, frames) << "chunk " << chunk;
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(Frame, BreaksOnMalformedHeadersWithoutWaitingForTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The bytes given are enough to decide each case. With length 3, two bytes remain after the
  // selector's length byte, yet that byte claims 5. The largest length comes without a body, so a
  // reader that waited for one would return nothing and not be broken.
  for (const Case& c : {
           Case{"zero length", header(0)},
           Case{"above the bound", header(kMaximumFrameLength + 1)},
           Case{"largest length", header(0xffffffff)},
           Case{"empty selector", header(5) + '\0'},
           Case{"selector longer than the frame", header(3) + "\x05re"},
       }) {
    FrameReader reader;
    reader.append(c.bytes);
    EXPECT_FALSE(reader.next()) << c.name;
    EXPECT_TRUE(reader.broken()) << c.name;
    reader.append(*encodeFrame("revoke", ""));
    EXPECT_FALSE(reader.next()) << c.name << ": nothing comes out of a broken stream";
  }
}

}  // namespace
}  // namespace tarnwick
