// The companion app's commands from its "tarnwick" URLs and its command line, and their URLs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/awake/Calendar.hpp"
#include "core/awake/Session.hpp"
#include "core/awake/URLCommandInput.hpp"
#include "core/base/Time.hpp"

namespace tarnwick {

/// A command for the companion app: activate until an ending, deactivate, toggle, or ask for the
/// status. Has equality only.
class URLCommand {
 public:
  enum class Kind { activate, deactivate, toggle, status };

  static URLCommand activate(SessionEnding ending) { return URLCommand(Kind::activate, ending); }
  static URLCommand deactivate() { return URLCommand(Kind::deactivate, std::nullopt); }
  static URLCommand toggle() { return URLCommand(Kind::toggle, std::nullopt); }
  static URLCommand status() { return URLCommand(Kind::status, std::nullopt); }

  Kind kind() const { return kind_; }
  /// The ending of an `activate` command; nothing for the others.
  const std::optional<SessionEnding>& sessionEnding() const { return ending_; }

  static constexpr std::string_view scheme = "tarnwick";
  static constexpr std::array<std::string_view, 6> examples{
      "tarnwick://activate",
      "tarnwick://activate?minutes=30",
      "tarnwick://activate?hours=2&minutes=30",
      "tarnwick://activate?until=17:30",
      "tarnwick://deactivate",
      "tarnwick://toggle",
  };

  /// The command of a URL text such as "tarnwick://activate?minutes=30". The scheme must be
  /// "tarnwick" in any letter case. The name is the host; a URL without a host, or with an empty
  /// one, is named by its first path segment ("tarnwick:activate" and "tarnwick:///activate"
  /// both activate). Nothing for text that is not a URL, another scheme or an unknown name.
  /// An "until" is read against the current instant and calendar.
  static std::optional<URLCommand> parse(std::string_view url);
  /// As above, with "until" read against `now` in `calendar`.
  static std::optional<URLCommand> parse(std::string_view url, Instant now,
                                         const Calendar& calendar);

  /// The command of arguments such as "--activate" "--minutes=30": the first "--" flag without
  /// "=" names it, "--key=value" flags fill the query. Nothing without a known name.
  static std::optional<URLCommand> parse(const std::vector<std::string>& arguments);
  static std::optional<URLCommand> parse(const std::vector<std::string>& arguments, Instant now,
                                         const Calendar& calendar);

  /// The command of a lower-cased name ("activate" or "on", "deactivate" or "off", "toggle",
  /// "status"), activation reading its ending from `query`; nothing for any other name.
  static std::optional<URLCommand> command(std::string_view name, const URLQuery& query);
  static std::optional<URLCommand> command(std::string_view name, const URLQuery& query,
                                           Instant now, const Calendar& calendar);

  /// `until` the next occurrence of the query's "until" time when it is one; otherwise `after`
  /// hours × 3600 + minutes × 60 seconds when that is positive, else `indefinite`. A missing or
  /// malformed "hours" or "minutes" counts as 0. The total is computed exactly and clamped to the
  /// signed 64-bit range, so huge values give the longest duration (or `indefinite` when
  /// negative), and values that cancel out give their exact sum.
  static SessionEnding ending(const URLQuery& query);
  static SessionEnding ending(const URLQuery& query, Instant now, const Calendar& calendar);

  /// The next instant after `now` at the time of day in `text` ("17:30", "7:5"): the ":"-separated
  /// pieces that are integers must be exactly an hour 0–23 and a minute 0–59. It is that time on
  /// the calendar day of `now` (a skipped time gives the first valid time after the gap, a
  /// repeated one its first occurrence), or the same wall-clock time a calendar day later when
  /// that is not after `now`. Nothing for any other text or a day the calendar cannot place.
  static std::optional<Instant> time(std::string_view text, Instant now, const Calendar& calendar);

  /// The URL of this command, for `parse` to read back: "tarnwick://status",
  /// "tarnwick://activate?minutes=90", "tarnwick://activate?until=17:30", … Minutes are the whole
  /// minutes of an `after` duration, truncated toward zero; a count beyond the signed 64-bit range
  /// (infinities included) is written as that range's bound, and a duration that is not a number
  /// as 0. An `until` instant is its hour and minute in the current time zone, formatted in the
  /// current locale with ASCII digits; an instant the calendar cannot place (not finite, or
  /// millions of years away) is written as "tarnwick://activate".
  std::string url() const;
  /// As above, the time of day in `calendar`'s zone and formatted in the locale `localeId`.
  std::string url(const Calendar& calendar, std::string_view localeId) const;

  friend bool operator==(const URLCommand&, const URLCommand&) = default;

 private:
  URLCommand(Kind kind, std::optional<SessionEnding> ending) : kind_(kind), ending_(ending) {}

  Kind kind_;
  std::optional<SessionEnding> ending_;
};

}  // namespace tarnwick
