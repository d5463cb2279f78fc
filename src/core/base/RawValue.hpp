// Enumerations with text values: the text of a case, the case of a text, and their JSON form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/JsonCoding.hpp"

namespace tarnwick {

/// Specialise with `static constexpr std::array<std::pair<E, std::string_view>, N> table` and
/// `static constexpr std::string_view typeName` to give enumeration E its text values.
template <class E>
struct RawValues;

template <class E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [e, text] : RawValues<E>::table)
    if (e == value) return text;
  return {};
}

/// The case whose text is exactly `text` (letter case included), if any.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  for (const auto& [e, t] : RawValues<E>::table)
    if (t == text) return e;
  return std::nullopt;
}

/// Reads a JSON string naming a case: another type is a mismatch, an unknown text is corrupted
/// data.
template <class E>
E decodeRawValue(const JsonValue& value) {
  const std::string text = value.text();
  if (const auto e = fromRawValue<E>(text)) return *e;
  value.fail(DecodingError::Kind::dataCorrupted, "Cannot initialize " +
                                                     std::string(RawValues<E>::typeName) +
                                                     " from invalid String value " + text);
}

}  // namespace tarnwick
