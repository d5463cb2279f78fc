// Outside text made safe for a log line: one line stays one line, and no terminal control reaches
// the reader of the log.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

/// `text` with its control characters escaped: a line feed as "\n"; every other C0 control
/// (0x00-0x1F), DEL and each byte of a C1 control (U+0080-U+009F, "\xc2\x80" to "\xc2\x9f"), of
/// the line and paragraph separators (U+2028, U+2029) and of the bidirectional controls
/// (U+202A-U+202E, U+2066-U+2069) as "\xNN" in lower-case hex; bytes that are not valid UTF-8 as
/// "\xNN" too. Everything else,
/// backslashes included, is kept as it is.
std::string escapeLogText(std::string_view text);

/// The line for a step that failed: `what` failed, ": ", and `why` escaped (escapeLogText). `what`
/// is the caller's own words, kept as they are, so outside text in it is escaped by the caller.
std::string failureLine(std::string_view what, std::string_view why);

}  // namespace tarnwick
