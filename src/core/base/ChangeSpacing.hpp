// Spacing the reads that folder changes cause: a user changing files in a loop, or mounting and
// unmounting, would otherwise have root read everything again at every change. The first change
// after a quiet spell is read at once, and the changes right after it (a writer's temporary file,
// then its rename) a moment later; while changes keep coming, each read waits twice as long after
// the last as the one before, up to a most, so a storm costs a few reads a second.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/base/Time.hpp"

namespace tarnwick {

/// The wait after a read that follows a quiet spell, and the most a wait grows to.
inline constexpr Seconds kShortestChangeSpacing = 0.001;
inline constexpr Seconds kLongestChangeSpacing = 0.5;
/// How long no read may come for the spacing to start short again.
inline constexpr Seconds kQuietSpell = 1;

/// Remembers when changes were last read and how far apart reads are kept.
class ChangeSpacing {
 public:
  using Clock = std::chrono::steady_clock;

  /// The seconds from `now` until a change that arrived may be read; 0 when it may be now.
  Seconds holdAt(Clock::time_point now) const {
    if (!read_) return 0;
    return std::max(0.0, spacing_ - since(now));
  }

  /// The changes were read at `at`: the spacing starts short after a quiet spell, else doubles.
  void readAt(Clock::time_point at) {
    spacing_ = !read_ || since(at) >= kQuietSpell ? kShortestChangeSpacing
                                                  : std::min(spacing_ * 2, kLongestChangeSpacing);
    read_ = at;
  }

 private:
  Seconds since(Clock::time_point now) const {
    return std::chrono::duration<double>(now - *read_).count();
  }

  Seconds spacing_ = kShortestChangeSpacing;
  std::optional<Clock::time_point> read_;
};

}  // namespace tarnwick
