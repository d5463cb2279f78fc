/*
 * Checks that texts which differ only in how an accent is encoded count as the same, first for
 * single strings, then for sets, then for the application names inside a SystemSnapshot. Hashes
 * are checked beside equality throughout, because hashed lookups need equal values to hash alike.
 */
#include <gtest/gtest.h>

#include "core/awake/SystemSnapshot.hpp"
#include "core/text/Text.hpp"

namespace tarnwick {
namespace {

// Five bytes here and six in the next constant, so a bytewise comparison would call them
// different.
const std::string composed = "Caf\xC3\xA9";     // "Café" with U+00E9
const std::string decomposed = "Cafe\xCC\x81";  // "Cafe" + U+0301

TEST(Text, CanonicalEquivalence) {
  EXPECT_TRUE(text::canonicallyEqual(composed, decomposed));
  EXPECT_EQ(text::canonicalHash(composed), text::canonicalHash(decomposed));
  EXPECT_FALSE(text::canonicallyEqual("Cafe", composed));
  EXPECT_FALSE(text::canonicallyEqual("cafe", "Cafe"));
  // The canonical form is the composed one.
  EXPECT_EQ(text::canonical(decomposed), composed);
}

TEST(Text, LowercasingIsLocaleIndependentAndFull) {
  EXPECT_EQ(text::lowercased("ACTIVATE"), "activate");
  // One letter turns into two code points and two bytes into three, so lowercasing can lengthen a
  // text.
  EXPECT_EQ(text::lowercased("\xC4\xB0"), "i\xCC\x87");  // İ → i + combining dot above
  EXPECT_EQ(text::lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ → été
  // ASCII before the first other letter: a final sigma still sees the cased letters before it.
  std::string inPlace = "AB\xCE\xA3 \xCE\xA3\x41";  // ABΣ ΣA → abς σa
  text::lowercase(inPlace);
  // The first sigma ends a word and takes its final form; the second starts one and does not. The
  // last letter is written as \x61 because a plain "a" would be read as another digit of the hex
  // escape before it.
  EXPECT_EQ(inPlace, "ab\xCF\x82 \xCF\x83\x61");
}

TEST(Text, SetsOfTextsCompareByEquivalence) {
  const TextSet a{composed, "x"};
  // Built in the other order and with the other spelling, neither of which may affect equality or
  // the hash.
  const TextSet b{"x", decomposed};
  EXPECT_TRUE(sameTexts(a, b));
  EXPECT_EQ(hashTexts(a), hashTexts(b));
  EXPECT_TRUE(b.contains(composed));
  EXPECT_FALSE(sameTexts(a, TextSet{"x", "Cafe"}));
  // The second spelling counts as a duplicate and is not added.
  EXPECT_EQ(TextSet({composed, decomposed}).size(), 1u);
}

TEST(SystemSnapshot, EqualityCoversEveryField) {
  const SystemSnapshot base{.runningApplications = {composed},
                            .frontmostApplication = composed,
                            .externalDisplayCount = 1,
                            .mountedVolumeNames = {"Backup"},
                            .onACPower = true,
                            .batteryPercent = 50,
                            .now = instantFromUnix(100)};
  SystemSnapshot same = base;
  same.runningApplications = {decomposed};
  same.frontmostApplication = decomposed;
  EXPECT_EQ(base, same);
  EXPECT_EQ(std::hash<SystemSnapshot>{}(base), std::hash<SystemSnapshot>{}(same));

  // Applies one change to a fresh copy of base, so each line below tests a single field.
  auto differs = [&](auto change) {
    SystemSnapshot other = base;
    change(other);
    return !(other == base);
  };
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.runningApplications.insert("y"); }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.frontmostApplication.reset(); }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.externalDisplayCount = 2; }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.mountedVolumeNames.clear(); }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.onACPower = false; }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.batteryPercent = 0; }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.batteryPercent.reset(); }));
  EXPECT_TRUE(differs([](SystemSnapshot& s) { s.now = s.now + 0.001; }));

  // A missing reading must not be taken for an empty battery.
  SystemSnapshot noBattery = base, zero = base;
  noBattery.batteryPercent.reset();
  zero.batteryPercent = 0;
  EXPECT_FALSE(noBattery == zero);
}

}  // namespace
}  // namespace tarnwick
