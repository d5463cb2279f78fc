// Spacing the reads that folder changes cause: a user changing files in a loop, or mounting and
// unmounting, would otherwise have root read everything again at every change. The first change
// after a quiet spell is read at once; changes within the window after a read are read together at
// its end.
#pragma once

#include <chrono>
#include <optional>

#include "core/lid/Time.hpp"

namespace tarnwick {

/// The least time between two reads caused by changes.
inline constexpr Seconds kChangeReadSpacing = 0.1;

/// Remembers when changes were last read.
class ChangeSpacing {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeSpacing(Seconds window = kChangeReadSpacing) : window_(window) {}

  /// The seconds from `now` until a change that arrived may be read; 0 when it may be now.
  Seconds holdAt(Clock::time_point now) const {
    if (!read_) return 0;
    const Seconds gone = std::chrono::duration<double>(now - *read_).count();
    return gone >= window_ ? 0 : window_ - gone;
  }

  /// The changes were read at `at`.
  void readAt(Clock::time_point at) { read_ = at; }

 private:
  Seconds window_;
  std::optional<Clock::time_point> read_;
};

}  // namespace tarnwick
