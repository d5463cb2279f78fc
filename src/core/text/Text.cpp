// Unicode text comparison and case mapping on ICU.
#include "core/text/Text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>

namespace tarnwick::text {
namespace {

// Every byte of a character outside ASCII is 0x80 or above in UTF-8, so testing bytes is enough.
// The cast matters where char is signed: such bytes would be negative there and pass the
// comparison. Empty text counts as ASCII.
bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ICU owns the instance, so callers must not delete it. On null, canonical hands its input back
// unchanged.
const icu::Normalizer2* nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) ? normalizer : nullptr;
}

}  // namespace

std::string canonical(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);  // ASCII is always in NFC
  const icu::Normalizer2* normalizer = nfc();
  if (normalizer == nullptr) return std::string(utf8);
  const auto source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  // Returning the input, not a conversion of `source`, keeps ill-formed bytes as they came;
  // fromUTF8 has already turned them into U+FFFD in `source`.
  if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return std::string(utf8);
  // ICU functions do nothing when handed a failed status, so a failure of the check above must not
  // reach normalize.
  status = U_ZERO_ERROR;
  const icu::UnicodeString normal = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string result;
  normal.toUTF8String(result);
  return result;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // ASCII texts are their own canonical form, so two that differ in bytes cannot be equivalent.
  // One ASCII side is not enough: the Kelvin sign U+212A normalises to "K".
  if (isAscii(a) && isAscii(b)) return false;
  return canonical(a) == canonical(b);
}

bool canonicallyEqualOptionals(const std::optional<std::string>& a,
                               const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || canonicallyEqual(*a, *b);
}

std::size_t canonicalHash(std::string_view utf8) {
  // std::hash gives a string and a string_view of the same characters the same value. That lets
  // "K", hashed here, match U+212A, hashed below through its canonical "K".
  if (isAscii(utf8)) return std::hash<std::string_view>{}(utf8);
  return std::hash<std::string>{}(canonical(utf8));
}

std::string lowercased(std::string_view utf8) {
  std::string result(utf8);
  lowercase(result);
  return result;
}

void lowercase(std::string& utf8) {
  for (char& c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // The ASCII letters lowered so far are cased as before, so the full mapping of the whole
      // text comes out the same.
      auto text = icu::UnicodeString::fromUTF8(
          icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
      text.toLower(icu::Locale::getRoot());
      utf8.clear();
      text.toUTF8String(utf8);
      // The text has been replaced, so the loop's iterators are no longer valid and the loop must
      // not go on.
      return;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace tarnwick::text

namespace tarnwick {

bool sameTexts(const TextSet& a, const TextSet& b) {
  // With equal sizes, one-way inclusion proves equality, because neither set holds two equivalent
  // elements.
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&b](const std::string& s) { return b.contains(s); });
}

std::size_t hashTexts(const TextSet& set) {
  // Addition gives the same sum in whatever order the set is walked; unsigned overflow simply
  // wraps.
  std::size_t sum = set.size();
  for (const std::string& s : set) sum += text::canonicalHash(s) * 0x9e3779b97f4a7c15ULL;
  return sum;
}

}  // namespace tarnwick
