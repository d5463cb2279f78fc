// The Gregorian calendar value on ICU.
#include "core/awake/Calendar.hpp"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnwick {
namespace {

// The span of instants ICU's calendars can place, in milliseconds since 1970.
constexpr double kEarliestMillis = -184303902528000000.0;
constexpr double kLatestMillis = 183882168921600000.0;

constexpr std::int64_t kMillisPerMinute = 60000;
constexpr std::int64_t kMinutesPerDay = 1440;

std::optional<double> millisOf(Instant instant) {
  const double millis = unixSeconds(instant) * 1000;
  if (!(millis >= kEarliestMillis && millis <= kLatestMillis)) return std::nullopt;  // NaN too
  return millis;
}

// ICU clamps a result that leaves its span to the bound, so a bound itself is not a result.
std::optional<Instant> instantOf(double millis) {
  if (!(millis > kEarliestMillis && millis < kLatestMillis)) return std::nullopt;
  return instantFromUnix(millis / 1000);
}

// A working copy of `prototype` set to `instant`; null when the instant cannot be placed.
std::unique_ptr<icu::Calendar> cloneAt(const icu::Calendar& prototype, Instant instant) {
  const auto millis = millisOf(instant);
  if (!millis) return nullptr;
  std::unique_ptr<icu::Calendar> calendar(prototype.clone());
  UErrorCode status = U_ZERO_ERROR;
  if (calendar) calendar->setTime(*millis, status);
  return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

// The calendar's time after its fields changed, unless that or an earlier step failed.
std::optional<Instant> timeOf(icu::Calendar& calendar, UErrorCode status) {
  const UDate millis = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return instantOf(millis);
}

std::int64_t floorDivide(std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t quotient = numerator / denominator;
  return quotient * denominator > numerator ? quotient - 1 : quotient;
}

}  // namespace

struct Calendar::Prepared {
  // Never changed after preparation; operations that move a calendar's time work on clones.
  std::unique_ptr<const icu::Calendar> calendar;
  std::string timeZoneId;
};

std::optional<Calendar> Calendar::prepare(icu::TimeZone* zone, bool fromSystem) {
  if (zone == nullptr) return std::nullopt;
  icu::UnicodeString id;
  zone->getID(id);
  if (!fromSystem && id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
    delete zone;
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the zone, also when its construction fails.
  auto calendar = std::make_unique<icu::GregorianCalendar>(
      zone, fromSystem ? icu::Locale::getDefault() : icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar->setLenient(true);
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  auto prepared = std::make_shared<Prepared>();
  id.toUTF8String(prepared->timeZoneId);
  prepared->calendar = std::move(calendar);
  return Calendar(std::move(prepared));
}

std::optional<Calendar> Calendar::gregorian(std::string_view timeZoneId) {
  const auto id = icu::UnicodeString::fromUTF8(
      icu::StringPiece(timeZoneId.data(), static_cast<std::int32_t>(timeZoneId.size())));
  return prepare(icu::TimeZone::createTimeZone(id), false);
}

Calendar Calendar::current() {
  if (auto calendar = prepare(icu::TimeZone::createDefault(), true)) return *calendar;
  if (auto calendar = gregorian("GMT")) return *calendar;
  throw std::runtime_error("The ICU calendar data is not available.");
}

Calendar::Components Calendar::components(Instant instant) const {
  const auto millis = millisOf(instant);
  if (!millis) return {};
  // The zone's offset is all that a Gregorian calendar needs for the time of day and the weekday
  // (the Julian-Gregorian switch moves dates, not weekdays), and reading it changes nothing, so
  // the shared calendar is not cloned here.
  std::int32_t rawOffset = 0;
  std::int32_t dstOffset = 0;
  UErrorCode status = U_ZERO_ERROR;
  prepared_->calendar->getTimeZone().getOffset(*millis, false, rawOffset, dstOffset, status);
  if (U_FAILURE(status)) return {};
  const std::int64_t local = static_cast<std::int64_t>(std::floor(*millis)) + rawOffset + dstOffset;
  const std::int64_t minutes = floorDivide(local, kMillisPerMinute);
  const std::int64_t day = floorDivide(minutes, kMinutesPerDay);  // 0 is 1970-01-01, a Thursday
  const auto minuteOfDay = static_cast<int>(minutes - day * kMinutesPerDay);
  const auto weekday = static_cast<int>(day + 4 - floorDivide(day + 4, 7) * 7) + 1;
  return {minuteOfDay / 60, minuteOfDay % 60, weekday};
}

std::optional<Instant> Calendar::dateBySetting(int hour, int minute, int second,
                                               Instant dayOf) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const auto calendar = cloneAt(*prepared_->calendar, dayOf);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t era = calendar->get(UCAL_ERA, status);
  const std::int32_t year = calendar->get(UCAL_YEAR, status);
  const std::int32_t month = calendar->get(UCAL_MONTH, status);
  const std::int32_t date = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar->clear();
  calendar->set(UCAL_ERA, era);
  calendar->set(year, month, date, hour, minute, second);
  return timeOf(*calendar, status);
}

std::optional<Instant> Calendar::addingDays(std::int64_t days, Instant instant) const {
  if (days < std::numeric_limits<std::int32_t>::min() ||
      days > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  const auto calendar = cloneAt(*prepared_->calendar, instant);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->add(UCAL_DATE, static_cast<std::int32_t>(days), status);
  return timeOf(*calendar, status);
}

std::string Calendar::timeZoneId() const {
  return prepared_->timeZoneId;
}

const icu::Calendar& Calendar::icuCalendar() const {
  return *prepared_->calendar;
}

std::unique_ptr<icu::Calendar> Calendar::makeIcuCalendar() const {
  return std::unique_ptr<icu::Calendar>(prepared_->calendar->clone());
}

bool operator==(const Calendar& a, const Calendar& b) {
  return a.prepared_ == b.prepared_ ||
         a.prepared_->calendar->isEquivalentTo(*b.prepared_->calendar);
}

}  // namespace tarnwick
