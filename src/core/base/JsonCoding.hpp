// Typed JSON decoding on nlohmann/json: a decoding error with its coding path, and readers for
// required members that never default or convert a value of the wrong type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Time.hpp"

namespace tarnwick {

using Json = nlohmann::json;

/// The keys and array positions ("Index 0", "Index 1", …) leading from the document to a value.
using CodingPath = std::vector<std::string>;

/// Why a JSON document could not be decoded into a value, or (invalidValue) why a value could not
/// be written as JSON: the one error the JSON forms raise, whichever way they go.
class DecodingError : public std::runtime_error {
 public:
  /// invalidValue is the writer's: a value its JSON form cannot hold (a number that is not
  /// finite, a date the date text cannot name); the others are the reader's.
  enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted, invalidValue };

  DecodingError(Kind kind, CodingPath codingPath, std::string description);

  Kind kind() const { return kind_; }
  const CodingPath& codingPath() const { return codingPath_; }
  const std::string& description() const { return description_; }

 private:
  Kind kind_;
  CodingPath codingPath_;
  std::string description_;
};

/// The description of a payload enumeration whose object does not hold exactly one known case.
inline constexpr std::string_view kInvalidNumberOfKeys =
    "Invalid number of keys found, expected one.";

/// Parses UTF-8 JSON text; malformed text fails as data corrupted at the empty path.
Json parseJson(std::string_view bytes);

/// One value of a document being decoded, with the path that led to it. A member or element view
/// refers to its parent view, which must outlive it; the path is built only when an error needs it.
class JsonValue {
 public:
  explicit JsonValue(const Json& root) : value_(&root) {}

  const Json& json() const { return *value_; }
  CodingPath codingPath() const;

  /// The required member `key` (matched exactly): key not found when the member is missing,
  /// type mismatch when this value is not an object.
  JsonValue member(std::string_view key) const;
  /// Whether this is an object with a member `key`.
  bool has(std::string_view key) const;
  /// Element `index` of an array (type mismatch when this is not an array).
  JsonValue element(std::size_t index) const;
  /// The number of elements of an array (type mismatch when this is not an array).
  std::size_t size() const;

  /// Requires an object; null gives value not found, any other type a type mismatch.
  void requireObject() const;
  std::string text() const;
  bool boolean() const;
  /// An integral number that fits in 64 signed bits; booleans and fractions are mismatches.
  std::int64_t integer() const;
  /// Any JSON number (integers included); booleans are mismatches.
  double number() const;
  /// A string holding an RFC 3339 date-time (data corrupted when the text is not one).
  Instant internetDate() const;

  /// For an object that must hold exactly one member named after one of `cases`: that case's
  /// name. Zero or several known members fail as a type mismatch with kInvalidNumberOfKeys.
  std::string_view oneCase(std::initializer_list<std::string_view> cases) const;
  /// oneCase for names held in an array, such as a table's.
  std::string_view oneCase(std::span<const std::string_view> cases) const;

  /// Throws the decoding error `kind` for this value's path.
  [[noreturn]] void fail(DecodingError::Kind kind, std::string description) const;

 private:
  JsonValue(const Json& value, const JsonValue* parent, std::string_view key, std::size_t index)
      : value_(&value), parent_(parent), key_(key), index_(index) {}

  [[noreturn]] void mismatch(std::string_view expected) const;

  const Json* value_;
  const JsonValue* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;  // used when key_ is empty and parent_ is an array
};

}  // namespace tarnwick
