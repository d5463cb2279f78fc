// Manual sessions and their endings, with their JSON forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/awake/AwakePolicy.hpp"
#include "core/awake/DateCoding.hpp"
#include "core/base/JsonCoding.hpp"
#include "core/base/Time.hpp"

namespace tarnwick {

/// When a manual session ends: never by itself, a duration after its start, or at an instant.
/// Any duration and any instant are accepted; past ones give an ending that has already passed.
class SessionEnding {
 public:
  enum class Kind { indefinite, after, until };

  static SessionEnding indefinite() { return SessionEnding(std::monostate{}); }
  static SessionEnding after(Seconds duration) { return SessionEnding(duration); }
  static SessionEnding until(Instant deadline) { return SessionEnding(deadline); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  /// The duration of an `after` ending.
  std::optional<Seconds> duration() const;
  /// The instant of an `until` ending.
  std::optional<Instant> instant() const;

  /// The instant the ending comes for a session started at `from`: `from` plus the duration,
  /// the `until` instant whatever `from` is, nothing for `indefinite`.
  std::optional<Instant> deadline(Instant from) const;

  /// {"indefinite":{}}, {"after":{"_0":seconds}} or {"until":{"_0":instant}}. Throws
  /// DecodingError (invalidValue) for a payload that JSON or the date setting cannot hold (see
  /// encodeDate).
  Json toJson(DateCoding dates = DateCoding::secondsSince2001) const;
  /// Reads the form above: exactly one of the three case keys (others ignored), its value an
  /// object. Throws DecodingError.
  static SessionEnding fromJson(const JsonValue& value,
                                DateCoding dates = DateCoding::secondsSince2001);

  /// Same case and equal payload (numbers compared as numbers).
  friend bool operator==(const SessionEnding&, const SessionEnding&) = default;

 private:
  using Value = std::variant<std::monostate, Seconds, Instant>;
  explicit SessionEnding(Value value) : value_(value) {}

  Value value_;
};

/// A manual session: keeping awake under `policy` from `startedAt` until `ending`.
struct Session {
  AwakePolicy policy;
  SessionEnding ending;
  Instant startedAt;

  /// Seconds from `at` to the deadline, 0 once it is reached or passed; nothing when indefinite.
  std::optional<Seconds> remaining(Instant at) const;
  /// Whether the deadline is reached or passed at `at` (the deadline itself included); an
  /// indefinite session never expires.
  bool hasExpired(Instant at) const;

  /// {"policy":…, "ending":…, "startedAt":…}, instants under `dates`. Throws
  /// DecodingError (invalidValue) for a number JSON cannot hold.
  Json toJson(DateCoding dates = DateCoding::secondsSince2001) const;
  /// Reads the form above: all three keys required, others ignored. Throws DecodingError.
  static Session fromJson(const JsonValue& value, DateCoding dates = DateCoding::secondsSince2001);

  friend bool operator==(const Session&, const Session&) = default;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::SessionEnding> {
  std::size_t operator()(const tarnwick::SessionEnding& ending) const noexcept;
};

template <>
struct std::hash<tarnwick::Session> {
  std::size_t operator()(const tarnwick::Session& session) const noexcept;
};
