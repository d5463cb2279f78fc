// Folding repeated log lines: whatever a user can make the daemon log often (lease flips, refused
// switches) costs the log a bounded number of lines, so the journal keeps the daemon's own lines
// instead of dropping them once the service logs too fast.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/base/Time.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// Lines of one text that may arrive within kFoldWindow before further ones are held back: a rate
/// no person switching leases by hand reaches, so every ordinary transition shows.
inline constexpr int kFoldAfterLines = 10;

/// The span in which more than kFoldAfterLines lines of one text make a storm.
inline constexpr Seconds kFoldWindow = 10;

/// Writes each line through `write` unless kFoldAfterLines lines of the same text arrived in the
/// kFoldWindow before it; those held back are counted. Held lines go out as "<text> … repeated N
/// times" (the text alone for one) when their fold ends: before the next line written, and once
/// kFoldWindow has passed without another line of that text. They go out in the order in which the
/// last of each was held, and never after a line that arrived later, so the log keeps the order
/// of events and ends in the current state.
class LineFolder {
 public:
  LineFolder(WriteLog write, Clock clock) : write_(std::move(write)), clock_(std::move(clock)) {}

  void operator()(std::string_view line);

  /// Writes the held lines whose fold has ended by now, for a caller that has nothing to log but
  /// wants a finished storm to show without waiting for the next line.
  void release();

 private:
  struct Kind {
    /// When the last few lines of this text arrived, at most kFoldAfterLines of them.
    std::deque<Instant> arrivals;
    int held = 0;
    /// The place in the arrival order of the last line held back.
    std::uint64_t lastHeld = 0;
  };
  // Ends the folds whose last held line is kFoldWindow old (or lies ahead of a clock set back),
  // and forgets the texts that have been quiet for as long.
  void releaseEnded(Instant now);
  // Writes every held line whose last one arrived at or before `through`, oldest first.
  void releaseThrough(std::uint64_t through);

  WriteLog write_;
  Clock clock_;
  std::map<std::string, Kind, std::less<>> kinds_;
  std::uint64_t arrived_ = 0;
};

}  // namespace tarnwick
