// Folding repeated log lines: whatever a user can make the daemon log often (lease flips, refused
// switches) costs the log a bounded number of lines, so the journal keeps the daemon's own lines
// instead of dropping them once the service logs too fast.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/base/Time.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// Lines of one text written in one minute before further ones are held back.
inline constexpr int kLinesOfAKindPerMinute = 3;

/// Writes each line through `write` unless kLinesOfAKindPerMinute lines of the same text were
/// written in the minute that began with the first of them; those held back are counted, and at
/// the first line written after that minute the count goes out as one line, "<text> … repeated N
/// times".
class LineFolder {
 public:
  LineFolder(WriteLog write, Clock clock) : write_(std::move(write)), clock_(std::move(clock)) {}

  void operator()(std::string_view line);

 private:
  struct Kind {
    Instant since;
    int written = 0;
    int held = 0;
  };
  WriteLog write_;
  Clock clock_;
  std::map<std::string, Kind, std::less<>> kinds_;
};

}  // namespace tarnwick
