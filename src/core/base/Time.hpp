// Instants and durations: wall-clock time points held as double seconds, durations as seconds.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace tarnwick {

/// A length of time in seconds.
using Seconds = double;

/// A point in time with sub-second precision, counted from the Unix epoch.
using Instant = std::chrono::sys_time<std::chrono::duration<double>>;

/// The instant `seconds` after 1970-01-01T00:00:00Z.
constexpr Instant instantFromUnix(double seconds) {
  return Instant{std::chrono::duration<double>{seconds}};
}

/// Seconds from 1970-01-01T00:00:00Z to `instant`.
constexpr double unixSeconds(Instant instant) {
  return instant.time_since_epoch().count();
}

/// `instant` moved by `seconds` (negative moves it back).
constexpr Instant operator+(Instant instant, Seconds seconds) {
  return instant + std::chrono::duration<double>{seconds};
}

/// Seconds from `earlier` to `later`; negative when `later` comes first.
constexpr Seconds secondsBetween(Instant later, Instant earlier) {
  return (later - earlier).count();
}

/// The current instant of the system clock.
inline Instant currentInstant() {
  return std::chrono::time_point_cast<std::chrono::duration<double>>(
      std::chrono::system_clock::now());
}

/// The current time, as a service handed to whatever reads it, so a test can script it.
using Clock = std::function<Instant()>;

inline std::size_t hashInstant(Instant instant) {
  return std::hash<double>{}(unixSeconds(instant));
}

}  // namespace tarnwick
