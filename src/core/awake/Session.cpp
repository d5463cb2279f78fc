// Session arithmetic and the JSON forms of sessions and their endings.
#include "core/awake/Session.hpp"

#include "core/base/HashCombine.hpp"

namespace tarnwick {

// Works out when a manual session ends and stores sessions and endings as JSON. Expiry builds on
// the remaining time, which builds on the deadline, so all three agree about the boundary. An
// absent deadline passes up that chain as an empty optional and means the session does not expire.
// The ending's variant holds the case and its payload together, and the date setting is handed
// down to every instant written or read.
std::optional<Seconds> SessionEnding::duration() const {
  if (const Seconds* seconds = std::get_if<Seconds>(&value_)) return *seconds;
  return std::nullopt;
}

std::optional<Instant> SessionEnding::instant() const {
  if (const Instant* at = std::get_if<Instant>(&value_)) return *at;
  return std::nullopt;
}

std::optional<Instant> SessionEnding::deadline(Instant from) const {
  // The kind is the variant's index, so the order of Kind must match the alternatives of Value, or
  // std::get would throw here.
  switch (kind()) {
    case Kind::indefinite:
      return std::nullopt;
    case Kind::after:
      return from + std::get<Seconds>(value_);
    case Kind::until:
      return std::get<Instant>(value_);
  }
  return std::nullopt;
}

Json SessionEnding::toJson(DateCoding dates) const {
  switch (kind()) {
    case Kind::indefinite:
      return Json{{"indefinite", Json::object()}};
    case Kind::after: {
      const Seconds seconds = std::get<Seconds>(value_);
      // A duration stays in plain seconds under every date setting; only its finiteness needs
      // checking.
      requireFiniteForJson(seconds);
      return Json{{"after", Json{{"_0", seconds}}}};
    }
    case Kind::until:
      return Json{{"until", Json{{"_0", encodeDate(std::get<Instant>(value_), dates)}}}};
  }
  return Json();
}

SessionEnding SessionEnding::fromJson(const JsonValue& value, DateCoding dates) {
  const std::string_view name = value.oneCase({"indefinite", "after", "until"});
  const JsonValue payload = value.member(name);
  // Done for all three cases, so indefinite also needs an object, although nothing is read from
  // it.
  payload.requireObject();
  if (name == "indefinite") return indefinite();
  if (name == "after") return after(payload.member("_0").number());
  return until(decodeDate(payload.member("_0"), dates));
}

std::optional<Seconds> Session::remaining(Instant at) const {
  const std::optional<Instant> deadline = ending.deadline(startedAt);
  if (!deadline) return std::nullopt;
  const Seconds left = secondsBetween(*deadline, at);
  // For a session started at 1000 that ends after 60 seconds, 1045 gives 15, while 1060 and 1100
  // both give 0.
  return left > 0 ? left : 0;  // a deadline that is not a number counts as passed
}

bool Session::hasExpired(Instant at) const {
  const std::optional<Seconds> left = remaining(at);
  // An empty result must be tested first: it means no deadline, whereas 0 means the deadline has
  // come.
  return left && *left <= 0;
}

Json Session::toJson(DateCoding dates) const {
  return Json{{"policy", policy.toJson()},
              {"ending", ending.toJson(dates)},
              {"startedAt", encodeDate(startedAt, dates)}};
}

Session Session::fromJson(const JsonValue& value, DateCoding dates) {
  return Session{AwakePolicy::fromJson(value.member("policy")),
                 SessionEnding::fromJson(value.member("ending"), dates),
                 decodeDate(value.member("startedAt"), dates)};
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::SessionEnding>::operator()(
    const tarnwick::SessionEnding& ending) const noexcept {
  // Starting from the kind lets after and until endings with the same number hash differently. At
  // most one of the two payloads below is present.
  std::size_t seed = static_cast<std::size_t>(ending.kind());
  if (const auto seconds = ending.duration()) tarnwick::hashCombine(seed, *seconds);
  if (const auto at = ending.instant()) tarnwick::hashCombine(seed, tarnwick::unixSeconds(*at));
  return seed;
}

std::size_t std::hash<tarnwick::Session>::operator()(
    const tarnwick::Session& session) const noexcept {
  std::size_t seed = std::hash<tarnwick::AwakePolicy>{}(session.policy);
  tarnwick::hashCombine(seed, session.ending);
  tarnwick::hashCombine(seed, tarnwick::unixSeconds(session.startedAt));
  return seed;
}
