// The lease's one-pass reader for the plain form, and the document reader it falls back to.
#include "core/lid/LidLeaseReaders.hpp"

#include <cstdint>
#include <limits>

#include "core/base/InternetDate.hpp"

namespace tarnwick::lease_readers {
namespace {

// The events of a one-pass parse of a plain lease. It stops at anything that is not the plain form,
// and the document reader then decides and says why.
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

std::optional<LidLease> scanPlain(std::string_view bytes) {
  LeaseScanner scanner;
  if (!Json::sax_parse(bytes.begin(), bytes.end(), &scanner)) return std::nullopt;
  return scanner.lease();
}

LidLease readDocument(std::string_view bytes) {
  const Json document = parseJson(bytes);
  return LidLease::fromJson(JsonValue(document));
}

}  // namespace tarnwick::lease_readers
