// Typed JSON decoding helpers.
#include "core/base/JsonCoding.hpp"

#include <cmath>
#include <limits>

#include "core/base/InternetDate.hpp"

namespace tarnwick {

// Turns parsed JSON into typed values through lightweight views, throwing a DecodingError with the
// path to the offending value when something does not fit. Decoding starts from a view of the
// root; member and element step down to child views that point back to their parent, and the typed
// readers check the stored type before taking the value. The views own nothing, so the document
// and the parent views must stay alive while a child is used. Failures of the readers go through
// fail, often by way of mismatch, which separates null from a wrong type.
DecodingError::DecodingError(Kind kind, CodingPath codingPath, std::string description)
    : std::runtime_error(description),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

Json parseJson(std::string_view bytes) {
  // With exceptions off, malformed text yields a discarded value, which is turned into this
  // program's own error type below.
  Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded())
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        "The given data was not valid JSON.");
  return document;
}

// Climbs from this value to the root collecting names, then reverses them. The second element of
// the array under "a" gives "a", "Index 1"; the root gives an empty path.
CodingPath JsonValue::codingPath() const {
  CodingPath path;
  // The parent's type, not an empty key_, decides the form, since an empty string is a valid
  // object key.
  for (const JsonValue* v = this; v->parent_ != nullptr; v = v->parent_)
    path.push_back(v->parent_->value_->is_array() ? "Index " + std::to_string(v->index_)
                                                  : std::string(v->key_));
  return CodingPath(path.rbegin(), path.rend());
}

void JsonValue::fail(DecodingError::Kind kind, std::string description) const {
  throw DecodingError(kind, codingPath(), std::move(description));
}

void JsonValue::mismatch(std::string_view expected) const {
  if (value_->is_null())
    fail(DecodingError::Kind::valueNotFound,
         "Expected " + std::string(expected) + " value but found null instead.");
  fail(DecodingError::Kind::typeMismatch, "Expected to decode " + std::string(expected) +
                                              " but found " + value_->type_name() + " instead.");
}

void JsonValue::requireObject() const {
  if (!value_->is_object()) mismatch("Dictionary");
}

bool JsonValue::has(std::string_view key) const {
  return value_->is_object() && value_->find(key) != value_->end();
}

JsonValue JsonValue::member(std::string_view key) const {
  requireObject();
  const auto found = value_->find(key);
  if (found == value_->end())
    throw DecodingError(DecodingError::Kind::keyNotFound, codingPath(),
                        "No value associated with key \"" + std::string(key) + "\".");
  // The child keeps a view of `key`, not a copy, so the key's characters must outlive it for a
  // later error to name it.
  return JsonValue(*found, this, key, 0);
}

std::size_t JsonValue::size() const {
  if (!value_->is_array()) mismatch("Array");
  return value_->size();
}

JsonValue JsonValue::element(std::size_t index) const {
  // size() also checks that this is an array, so a wrong type is reported before the index is
  // judged.
  if (index >= size()) fail(DecodingError::Kind::valueNotFound, "Unkeyed container is at end.");
  return JsonValue((*value_)[index], this, {}, index);
}

std::string JsonValue::text() const {
  if (!value_->is_string()) mismatch("String");
  return value_->get_ref<const Json::string_t&>();
}

bool JsonValue::boolean() const {
  if (!value_->is_boolean()) mismatch("Bool");
  return value_->get<bool>();
}

std::int64_t JsonValue::integer() const {
  if (value_->is_number_integer()) {
    // The library stores non-negative integers it parses as unsigned, so 9223372036854775808
    // arrives here intact and must be refused before the signed conversion could wrap it.
    if (value_->is_number_unsigned() &&
        value_->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail(DecodingError::Kind::dataCorrupted, "Parsed JSON number does not fit in Int.");
    return value_->get<std::int64_t>();
  }
  if (value_->is_number_float()) {
    // A float that is integral and in range still reads as an integer (as "3.0" does).
    const double d = value_->get<double>();
    // The lower bound, -2^63, is included because it fits; the upper, 2^63, is excluded because it
    // is one more than the largest signed value. Thus 3.0 gives 3, while 2.5 and 1e19 fail.
    if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      return static_cast<std::int64_t>(d);
    fail(DecodingError::Kind::dataCorrupted,
         "Parsed JSON number <" + value_->dump() + "> does not fit in Int.");
  }
  mismatch("Int");
}

double JsonValue::number() const {
  if (!value_->is_number()) mismatch("Double");
  return value_->get<double>();
}

Instant JsonValue::internetDate() const {
  if (!value_->is_string()) mismatch("String");
  const auto date = parseInternetDate(value_->get_ref<const Json::string_t&>());
  if (!date)
    fail(DecodingError::Kind::dataCorrupted, "Expected date string to be ISO8601-formatted.");
  return *date;
}

std::string_view JsonValue::oneCase(std::initializer_list<std::string_view> cases) const {
  return oneCase(std::span<const std::string_view>(cases.begin(), cases.size()));
}

// Members with unknown names are ignored, so one known name beside an unknown one still passes.
// The result views the entry in `cases`, not the document, and stays valid as long as that text
// does.
std::string_view JsonValue::oneCase(std::span<const std::string_view> cases) const {
  requireObject();
  std::string_view found;
  int count = 0;
  for (const auto& item : value_->items()) {
    for (std::string_view name : cases) {
      if (item.key() == name) {
        found = name;
        ++count;
      }
    }
  }
  // Covers both none and several: with cases "a" and "b", {"c":1} counts 0 and {"a":1,"b":2}
  // counts 2, and both fail.
  if (count != 1) fail(DecodingError::Kind::typeMismatch, std::string(kInvalidNumberOfKeys));
  return found;
}

}  // namespace tarnwick
