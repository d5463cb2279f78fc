// The lease's factory and JSON form, and the closed-lid policy.
#include "core/lid/LidLease.hpp"

#include <limits>

#include "core/lid/HashCombine.hpp"
#include "core/lid/InternetDate.hpp"

namespace tarnwick {
namespace {

// Reads a plain lease in one pass over the text, without building the document: an object whose
// four members have their types (the percent a JSON integer), other members of any value. It
// stops at anything else, and the document reader then decides and says why.
class LeaseScanner {
 public:
  /// The lease, once a parse has run to the end and met all four members.
  std::optional<LidLease> lease() const {
    if (seen_ != 0b1111) return std::nullopt;
    return lease_;
  }

  // The events of nlohmann's SAX parser. Values inside other members are passed over; a false
  // return stops the parse.
  bool null() { return passedOver(); }
  bool boolean(bool value) {
    if (passedOver()) return true;
    return member_ == kRequiresPowerAdapter && take(lease_.requiresPowerAdapter, value);
  }
  bool number_integer(std::int64_t value) {
    if (passedOver()) return true;
    return member_ == kMinimumBatteryPercent && take(lease_.minimumBatteryPercent, value);
  }
  bool number_unsigned(std::uint64_t value) {
    if (passedOver()) return true;
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
           number_integer(static_cast<std::int64_t>(value));
  }
  bool number_float(double, const std::string&) { return passedOver(); }
  bool string(std::string& text) {
    if (passedOver()) return true;
    if (member_ != kExpiresAt && member_ != kHeartbeatAt) return false;
    const std::optional<Instant> date = parseInternetDate(text);
    return date && take(member_ == kExpiresAt ? lease_.expiresAt : lease_.heartbeatAt, *date);
  }
  bool binary(Json::binary_t&) { return passedOver(); }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return depth_ > 0 && open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    if (depth_ == 1) member_ = memberNamed(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  enum Member { kExpiresAt, kHeartbeatAt, kMinimumBatteryPercent, kRequiresPowerAdapter, kOther };

  static Member memberNamed(std::string_view name) {
    if (name == "expiresAt") return kExpiresAt;
    if (name == "heartbeatAt") return kHeartbeatAt;
    if (name == "minimumBatteryPercent") return kMinimumBatteryPercent;
    if (name == "requiresPowerAdapter") return kRequiresPowerAdapter;
    return kOther;
  }

  // Whether the value at hand is not one of the four: it lies inside another member. A value
  // outside the root object (a document that is not an object) is not passed over.
  bool passedOver() const { return depth_ > 1 || (depth_ == 1 && member_ == kOther); }

  // A repeated member replaces the earlier one, as in the document.
  template <class T>
  bool take(T& field, T value) {
    field = value;
    seen_ |= 1u << member_;
    return true;
  }

  bool open() {
    if (depth_ == 1 && member_ != kOther) return false;  // one of the four holding a container
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  LidLease lease_;
  unsigned seen_ = 0;
  int depth_ = 0;  // open objects and arrays
  Member member_ = kOther;
};

}  // namespace

LidLease LidLease::starting(Instant at, Seconds lasting, std::int64_t minimumBatteryPercent,
                            bool requiresPowerAdapter) {
  const Seconds granted = maximumDuration < lasting ? maximumDuration : lasting;
  return LidLease{at + granted, at, minimumBatteryPercent, requiresPowerAdapter};
}

Json LidLease::toJson() const {
  return Json{{"expiresAt", formatInternetDate(expiresAt)},
              {"heartbeatAt", formatInternetDate(heartbeatAt)},
              {"minimumBatteryPercent", minimumBatteryPercent},
              {"requiresPowerAdapter", requiresPowerAdapter}};
}

std::string LidLease::encode() const {
  return toJson().dump();
}

LidLease LidLease::fromJson(const JsonValue& value) {
  return LidLease{value.member("expiresAt").internetDate(),
                  value.member("heartbeatAt").internetDate(),
                  value.member("minimumBatteryPercent").integer(),
                  value.member("requiresPowerAdapter").boolean()};
}

LidLease LidLease::decode(std::string_view bytes) {
  LeaseScanner scanner;
  if (Json::sax_parse(bytes.begin(), bytes.end(), &scanner))
    if (const std::optional<LidLease> lease = scanner.lease()) return *lease;
  const Json document = parseJson(bytes);
  return fromJson(JsonValue(document));
}

LidDecision LidPolicy::decide(const std::optional<LidLease>& lease, const SystemSnapshot& snapshot,
                              Seconds maximumHeartbeatAge) {
  if (!lease) return LidDecision::allowSleep(LidRevertReason::noLease);
  if (snapshot.now >= lease->expiresAt) return LidDecision::allowSleep(LidRevertReason::expired);
  if (secondsBetween(snapshot.now, lease->heartbeatAt) > maximumHeartbeatAge)
    return LidDecision::allowSleep(LidRevertReason::appStoppedResponding);
  if (lease->requiresPowerAdapter && !snapshot.onACPower)
    return LidDecision::allowSleep(LidRevertReason::unplugged);
  if (snapshot.batteryPercent && *snapshot.batteryPercent < lease->minimumBatteryPercent)
    return LidDecision::allowSleep(LidRevertReason::batteryTooLow);
  return LidDecision::keepAwake();
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::LidLease>::operator()(
    const tarnwick::LidLease& lease) const noexcept {
  std::size_t seed = tarnwick::hashInstant(lease.expiresAt);
  tarnwick::hashCombine(seed, tarnwick::unixSeconds(lease.heartbeatAt));
  tarnwick::hashCombine(seed, lease.minimumBatteryPercent);
  tarnwick::hashCombine(seed, lease.requiresPowerAdapter);
  return seed;
}
