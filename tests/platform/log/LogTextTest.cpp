// Escaping outside text for a log line: controls and broken UTF-8 escaped, everything else kept.
#include <gtest/gtest.h>

#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

TEST(LogText, ControlsAndInvalidBytesAreEscaped) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"/Library/Application Support/Tarnwick/relay/501.json",
       "/Library/Application Support/Tarnwick/relay/501.json"},
      {"a\nb", "a\\nb"},
      {"\n[2026-12-16T12:00:00Z] verdict: keepAwake",
       "\\n[2026-12-16T12:00:00Z] verdict: keepAwake"},
      {"\r\t\x1b[31mred", "\\x0d\\x09\\x1b[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1f \x7f ~", "\\x1f \\x7f ~"},
      {"back\\slash \\n", "back\\slash \\n"},
      // C1 controls: U+0080, the CSI U+009B, U+009F; both bytes escaped.
      {"\xc2\x80", "\\xc2\\x80"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\xc2\x9f", "\\xc2\\x9f"},
      // Line and paragraph separators and the bidirectional controls, which reorder or break
      // what a reader sees: every byte escaped. Their neighbours U+2027, U+202F, U+2065 and
      // U+206A are kept.
      {"\xe2\x80\xa8 \xe2\x80\xa9", "\\xe2\\x80\\xa8 \\xe2\\x80\\xa9"},
      {"\xe2\x80\xaa\xe2\x80\xae", "\\xe2\\x80\\xaa\\xe2\\x80\\xae"},
      {"\xe2\x81\xa6\xe2\x81\xa9", "\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      // Valid UTF-8 beyond the controls is kept: U+00A0, é, €, U+FFFD, an emoji, U+10FFFF.
      {"\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      // Not UTF-8: lone bytes, truncated and overlong sequences, surrogates, beyond U+10FFFF.
      {"\x80", "\\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xe2\x82x", "\\xe2\\x82x"},
      {"\xc0\x8a", "\\xc0\\x8a"},
      {"\xc1\xbf", "\\xc1\\xbf"},
      {"\xe0\x80\x8a", "\\xe0\\x80\\x8a"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      {"\xc2\n", "\\xc2\\n"},
  };
  for (const Case& c : cases) {
    const std::string escaped = escapeLogText(c.text);
    EXPECT_EQ(escaped, c.escaped) << c.escaped;
    for (const char byte : escaped) {
      const auto value = static_cast<unsigned char>(byte);
      EXPECT_TRUE(value >= 0x20 && value != 0x7f) << c.escaped;
    }
  }
}

// The reason is outside text and escaped; what failed is the caller's own and kept as it is.
TEST(LogText, AFailureLineEscapesItsReasonOnly) {
  EXPECT_EQ(failureLine("cannot read /run/x\\y", "bad\nforged line"),
            "cannot read /run/x\\y: bad\\nforged line");
  EXPECT_EQ(failureLine("cannot keep the session", ""), "cannot keep the session: ");
}

}  // namespace
}  // namespace tarnwick
