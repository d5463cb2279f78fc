// The Gregorian calendar in a time zone: local hour, minute and weekday of an instant, and the
// wall-clock arithmetic that turns a local time of day into an instant.
#pragma once

#include <unicode/uversion.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Time.hpp"

U_NAMESPACE_BEGIN
class Calendar;
class TimeZone;
U_NAMESPACE_END

namespace tarnwick {

/// A Gregorian calendar in one time zone. A value: copies share one immutable, prepared ICU
/// calendar, so copying is cheap and every operation is const and safe on any thread.
class Calendar {
 public:
  /// The local wall-clock reading of an instant; a component is absent when the calendar cannot
  /// place the instant (not a finite number, or beyond the calendar's range).
  struct Components {
    std::optional<int> hour;     // 0 to 23
    std::optional<int> minute;   // 0 to 59
    std::optional<int> weekday;  // 1 = Sunday, 2 = Monday, … 7 = Saturday

    friend bool operator==(const Components&, const Components&) = default;
  };

  /// The calendar of the zone named `timeZoneId` ("America/New_York", "UTC", "GMT+05:30");
  /// nothing for a name the time-zone database does not know.
  static std::optional<Calendar> gregorian(std::string_view timeZoneId);
  /// The user's calendar: the system's time zone and locale.
  static Calendar current();

  /// Hour, minute and weekday of `instant` in this calendar's zone.
  Components components(Instant instant) const;

  /// The instant at hour:minute:second on the local calendar day of `dayOf`. A wall-clock time
  /// that the day skips (a clock change forward) gives the first valid time after the gap; one
  /// that occurs twice gives the first occurrence. Nothing for fields out of range (hour 0–23,
  /// minute and second 0–59) or a day the calendar cannot place.
  std::optional<Instant> dateBySetting(int hour, int minute, int second, Instant dayOf) const;

  /// `instant` moved by `days` calendar days: the same wall-clock time that many days later
  /// (earlier when negative), not a multiple of 86400 seconds; times that the new day skips or
  /// repeats are resolved as in dateBySetting. Nothing when the result cannot be placed.
  std::optional<Instant> addingDays(std::int64_t days, Instant instant) const;

  /// The time zone's identifier, such as "Europe/Paris".
  std::string timeZoneId() const;
  /// The prepared ICU calendar (its time is unspecified). It is shared: clone it to change it.
  const icu::Calendar& icuCalendar() const;
  /// A fresh ICU calendar of this one's zone, locale and wall-time resolution, free to change.
  std::unique_ptr<icu::Calendar> makeIcuCalendar() const;

  /// Same zone (and rules), locale-dependent week settings and resolution.
  friend bool operator==(const Calendar& a, const Calendar& b);

 private:
  struct Prepared;
  explicit Calendar(std::shared_ptr<const Prepared> prepared) : prepared_(std::move(prepared)) {}
  static std::optional<Calendar> prepare(icu::TimeZone* zone, bool fromSystem);

  std::shared_ptr<const Prepared> prepared_;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::Calendar> {
  std::size_t operator()(const tarnwick::Calendar& calendar) const noexcept {
    return std::hash<std::string>{}(calendar.timeZoneId());
  }
};
