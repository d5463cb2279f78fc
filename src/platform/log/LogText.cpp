// Escaping outside text for a log line, walking the UTF-8 sequences of the text.
#include "platform/log/LogText.hpp"

#include <cstddef>

namespace tarnwick {
namespace {

void escapeByte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xc0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `text`, 0 when there is none (overlong
// forms, surrogates and values above U+10FFFF are not valid).
std::size_t sequenceLength(std::string_view text) {
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!isContinuation(at(i))) return 0;
  return length;
}

// Whether the valid sequence `sequence` is a character escaped byte by byte: a C1 control
// (U+0080 to U+009F), the line or paragraph separator (U+2028, U+2029) or a bidirectional
// control (U+202A to U+202E, U+2066 to U+2069), which would break or reorder the line shown.
bool isEscapedControl(std::string_view sequence) {
  const auto at = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 2) return at(0) == 0xc2 && at(1) <= 0x9f;
  if (sequence.size() != 3 || at(0) != 0xe2) return false;
  if (at(1) == 0x80) return at(2) >= 0xa8 && at(2) <= 0xae;
  return at(1) == 0x81 && at(2) >= 0xa6 && at(2) <= 0xa9;
}

}  // namespace

std::string escapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      if (byte == '\n')
        out += "\\n";
      else if (byte < 0x20 || byte == 0x7f)
        escapeByte(out, byte);
      else
        out += static_cast<char>(byte);
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = sequenceLength(text);
    if (length == 0) {
      escapeByte(out, byte);
      text.remove_prefix(1);
      continue;
    }
    const bool control = isEscapedControl(text.substr(0, length));
    for (std::size_t i = 0; i < length; ++i) {
      if (control)
        escapeByte(out, static_cast<unsigned char>(text[i]));
      else
        out += text[i];
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string failureLine(std::string_view what, std::string_view why) {
  std::string line(what);
  line += ": ";
  line += escapeLogText(why);
  return line;
}

}  // namespace tarnwick
