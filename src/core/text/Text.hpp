// Text compared as Unicode: equality and hashing by canonical equivalence, and the
// locale-independent full lower-case mapping.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarnwick::text {

/// `utf8` in Normalization Form C. Text already in that form comes back byte for byte; where
/// normalising changes it, ill-formed sequences become U+FFFD.
std::string canonical(std::string_view utf8);

/// Whether `a` and `b` are canonically equivalent (as "é" and "e" + U+0301 are).
bool canonicallyEqual(std::string_view a, std::string_view b);

/// A hash that agrees with canonicallyEqual.
std::size_t canonicalHash(std::string_view utf8);

/// The root locale's full lower-case mapping ("İ" becomes "i̇", "ΣΑ" becomes "σα").
std::string lowercased(std::string_view utf8);
/// The same mapping in place; ASCII text keeps its storage.
void lowercase(std::string& utf8);

struct CanonicalHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return canonicalHash(s); }
};

struct CanonicalEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};

bool canonicallyEqualOptionals(const std::optional<std::string>& a,
                               const std::optional<std::string>& b);

}  // namespace tarnwick::text

namespace tarnwick {

/// A set of texts in which canonically equivalent texts are one element.
using TextSet = std::unordered_set<std::string, text::CanonicalHash, text::CanonicalEqual>;

/// Set equality by canonical equivalence (std::unordered_set's == compares bytes).
bool sameTexts(const TextSet& a, const TextSet& b);

/// An order-independent hash that agrees with sameTexts.
std::size_t hashTexts(const TextSet& set);

}  // namespace tarnwick
