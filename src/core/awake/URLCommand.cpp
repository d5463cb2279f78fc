// Commands from URLs and argument lists, the time of day of "until", and the URL of a command.
#include "core/awake/URLCommand.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

// What an "until" time is read against: a given instant and calendar or, when none is given, the
// clock and the user's calendar, which are then read only if a query has an "until".
struct Moment {
  Instant now{};
  const Calendar* calendar = nullptr;

  std::optional<Instant> timeOf(std::string_view text) const {
    if (calendar == nullptr) return URLCommand::time(text, currentInstant(), Calendar::current());
    return URLCommand::time(text, now, *calendar);
  }
};

constexpr Moment kCurrentMoment{};

std::int64_t integerOr0(const URLQuery& query, std::string_view key) {
  const std::string* value = query.value(key);
  return value == nullptr ? 0 : integerText(*value).value_or(0);
}

SessionEnding endingOf(const URLQuery& query, const Moment& moment) {
  if (const std::string* until = query.value("until"))
    if (const auto instant = moment.timeOf(*until)) return SessionEnding::until(*instant);
  const std::int64_t total = totalSeconds(integerOr0(query, "hours"), integerOr0(query, "minutes"));
  if (total > 0) return SessionEnding::after(static_cast<Seconds>(total));
  return SessionEnding::indefinite();
}

std::optional<URLCommand> commandOf(std::string_view name, const URLQuery& query,
                                    const Moment& moment) {
  if (name == "activate" || name == "on") return URLCommand::activate(endingOf(query, moment));
  if (name == "deactivate" || name == "off") return URLCommand::deactivate();
  if (name == "toggle") return URLCommand::toggle();
  if (name == "status") return URLCommand::status();
  return std::nullopt;
}

std::optional<URLCommand> urlCommandOf(std::string_view url, const Moment& moment) {
  const auto input = readURL(url);
  if (!input || input->scheme != URLCommand::scheme) return std::nullopt;
  return commandOf(input->name, input->query, moment);
}

std::optional<URLCommand> argumentsCommandOf(const std::vector<std::string>& arguments,
                                             const Moment& moment) {
  const CommandInput input = readArguments(arguments);
  if (input.name.empty()) return std::nullopt;
  return commandOf(input.name, input.query, moment);
}

// Whole minutes of `seconds`, truncated toward zero; beyond the signed 64-bit range the nearer
// bound, and 0 for a duration that is not a number.
std::int64_t wholeMinutes(Seconds seconds) {
  const double minutes = std::trunc(seconds / 60);
  constexpr double bound = 9223372036854775808.0;  // 2^63
  if (std::isnan(minutes)) return 0;
  if (minutes >= bound) return std::numeric_limits<std::int64_t>::max();
  if (minutes < -bound) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(minutes);
}

std::string prefix(std::string_view name) {
  std::string url(URLCommand::scheme);
  url += "://";
  url += name;
  return url;
}

// The URL of every command but `activate` until an instant, which needs a time zone and locale.
std::string urlWithoutTimeOfDay(const URLCommand& command) {
  switch (command.kind()) {
    case URLCommand::Kind::deactivate:
      return prefix("deactivate");
    case URLCommand::Kind::toggle:
      return prefix("toggle");
    case URLCommand::Kind::status:
      return prefix("status");
    case URLCommand::Kind::activate:
      break;
  }
  std::string url = prefix("activate");
  if (const auto seconds = command.sessionEnding()->duration()) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, wholeMinutes(*seconds)).ptr;
    url += "?minutes=";
    url.append(digits, end);
  }
  return url;
}

std::optional<Instant> untilInstant(const URLCommand& command) {
  if (!command.sessionEnding()) return std::nullopt;
  return command.sessionEnding()->instant();
}

// `instant` with the pattern "HH:mm" in `calendar`'s zone. The locale is made to use Latin digits,
// so the text stays ASCII under locales with other numbering systems.
std::optional<std::string> timeOfDay(Instant instant, const Calendar& calendar,
                                     std::string_view localeId) {
  if (!calendar.components(instant).hour) return std::nullopt;  // beyond the calendar's reach
  icu::Locale locale = icu::Locale::createFromName(std::string(localeId).c_str());
  UErrorCode status = U_ZERO_ERROR;
  locale.setKeywordValue("numbers", "latn", status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::SimpleDateFormat format(icu::UnicodeString(u"HH:mm"), locale, status);
  if (U_FAILURE(status)) return std::nullopt;
  format.setTimeZone(calendar.icuCalendar().getTimeZone());
  icu::UnicodeString formatted;
  format.format(unixSeconds(instant) * 1000, formatted);
  std::string text;
  formatted.toUTF8String(text);
  return text;
}

}  // namespace

std::optional<URLCommand> URLCommand::parse(std::string_view url) {
  return urlCommandOf(url, kCurrentMoment);
}

std::optional<URLCommand> URLCommand::parse(std::string_view url, Instant now,
                                            const Calendar& calendar) {
  return urlCommandOf(url, Moment{now, &calendar});
}

std::optional<URLCommand> URLCommand::parse(const std::vector<std::string>& arguments) {
  return argumentsCommandOf(arguments, kCurrentMoment);
}

std::optional<URLCommand> URLCommand::parse(const std::vector<std::string>& arguments, Instant now,
                                            const Calendar& calendar) {
  return argumentsCommandOf(arguments, Moment{now, &calendar});
}

std::optional<URLCommand> URLCommand::command(std::string_view name, const URLQuery& query) {
  return commandOf(name, query, kCurrentMoment);
}

std::optional<URLCommand> URLCommand::command(std::string_view name, const URLQuery& query,
                                              Instant now, const Calendar& calendar) {
  return commandOf(name, query, Moment{now, &calendar});
}

SessionEnding URLCommand::ending(const URLQuery& query) {
  return endingOf(query, kCurrentMoment);
}

SessionEnding URLCommand::ending(const URLQuery& query, Instant now, const Calendar& calendar) {
  return endingOf(query, Moment{now, &calendar});
}

std::optional<Instant> URLCommand::time(std::string_view text, Instant now,
                                        const Calendar& calendar) {
  // The integer pieces between the ":"s; empty and other pieces are dropped.
  std::int64_t fields[2] = {0, 0};
  int count = 0;
  while (true) {
    const auto colon = text.find(':');
    if (const auto value = integerText(text.substr(0, colon))) {
      if (count == 2) return std::nullopt;
      fields[count++] = *value;
    }
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (count != 2) return std::nullopt;
  const auto [hour, minute] = fields;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;

  const auto today =
      calendar.dateBySetting(static_cast<int>(hour), static_cast<int>(minute), 0, now);
  if (!today) return std::nullopt;
  if (*today > now) return today;
  return calendar.addingDays(1, *today).value_or(*today);
}

std::string URLCommand::url() const {
  if (!untilInstant(*this)) return urlWithoutTimeOfDay(*this);
  return url(Calendar::current(), icu::Locale::getDefault().getName());
}

std::string URLCommand::url(const Calendar& calendar, std::string_view localeId) const {
  const auto instant = untilInstant(*this);
  if (!instant) return urlWithoutTimeOfDay(*this);
  const auto time = timeOfDay(*instant, calendar, localeId);
  return time ? prefix("activate?until=") + *time : prefix("activate");
}

}  // namespace tarnwick
