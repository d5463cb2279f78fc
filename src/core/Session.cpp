// Session arithmetic and the JSON forms of sessions and their endings.
#include "Session.hpp"

namespace tarnwick {

// Reads one variant, value_, that says how a session ends: never, after a number of seconds, or at
// an instant. The accessors and the JSON and hash code all branch on which alternative it holds.
// duration and instant each answer for one alternative only, so at most one of them has a value.
std::optional<Seconds> SessionEnding::duration() const {
  if (const Seconds* seconds = std::get_if<Seconds>(&value_)) return *seconds;
  return std::nullopt;
}

std::optional<Instant> SessionEnding::instant() const {
  if (const Instant* at = std::get_if<Instant>(&value_)) return *at;
  return std::nullopt;
}

// Only a relative ending uses from: 3600 seconds counted from 10:00 gives 11:00, while a fixed
// instant comes back unchanged.
std::optional<Instant> SessionEnding::deadline(Instant from) const {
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
      // Checked before the value is built, since JSON has no form for infinity or NaN.
      requireFiniteForJson(seconds);
      return Json{{"after", Json{{"_0", seconds}}}};
    }
    case Kind::until:
      return Json{{"until", Json{{"_0", encodeDate(std::get<Instant>(value_), dates)}}}};
  }
  return Json();
}

// Reverses toJson: 90 seconds is stored as "after" holding an object whose "_0" is 90. The last
// return takes any name not matched above it, so a new case needs its own branch.
SessionEnding SessionEnding::fromJson(const JsonValue& value, DateCoding dates) {
  const std::string_view name = value.oneCase({"indefinite", "after", "until"});
  const JsonValue payload = value.member(name);
  payload.requireObject();
  if (name == "indefinite") return indefinite();
  if (name == "after") return after(payload.member("_0").number());
  return until(decodeDate(payload.member("_0"), dates));
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::SessionEnding>::operator()(
    const tarnwick::SessionEnding& ending) const noexcept {
  // Seeding with the kind keeps 100 seconds and the instant 100 from starting alike.
  std::size_t seed = static_cast<std::size_t>(ending.kind());
  if (const auto seconds = ending.duration()) tarnwick::hashCombine(seed, *seconds);
  if (const auto at = ending.instant()) tarnwick::hashCombine(seed, tarnwick::unixSeconds(*at));
  return seed;
}
