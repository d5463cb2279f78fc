/*
 * Checks how an awake policy turns into the set of power assertions to hold, which of those have
 * no effect off AC power, and how policies and their enumerations are written to and read from
 * JSON. The enumeration texts are checked first, because the JSON forms are built from them. A
 * table of modes and switches then drives the assertion sets, and the same loop sends each policy
 * through JSON and back. The decoding tests compare the error kind and also the path to the
 * offending value.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/awake/AwakePolicy.hpp"
#include "support/DecodingErrors.hpp"

namespace tarnwick {
namespace {

using Kind = DecodingError::Kind;
using testing::decodingErrorOf;
using enum AssertionType;

TEST(AssertionType, TextsOrderAndPower) {
  // The order is part of the check: std::array compares element by element, so reordering the
  // cases fails here.
  EXPECT_EQ(allCases<AssertionType>(),
            (std::array{preventUserIdleSystemSleep, preventUserIdleDisplaySleep, preventSystemSleep,
                        preventDiskIdle}));
  EXPECT_EQ(rawValue(preventUserIdleSystemSleep), "PreventUserIdleSystemSleep");
  EXPECT_EQ(rawValue(preventUserIdleDisplaySleep), "PreventUserIdleDisplaySleep");
  EXPECT_EQ(rawValue(preventSystemSleep), "PreventSystemSleep");
  EXPECT_EQ(fromRawValue<AssertionType>("PreventDiskIdle"), preventDiskIdle);
  // Lookup is case-sensitive, and an unknown text gives an empty result instead of an error. This
  // text equals the enumerator's name but not its raw value, which starts with a capital.
  EXPECT_EQ(fromRawValue<AssertionType>("preventDiskIdle"), std::nullopt);
  for (AssertionType type : allCases<AssertionType>())
    EXPECT_EQ(requiresACPower(type), type == preventSystemSleep) << rawValue(type);
}

TEST(AwakeMode, TextsAndSessionChoice) {
  EXPECT_EQ(allCases<AwakeMode>(),
            (std::array{AwakeMode::off, AwakeMode::systemOnly, AwakeMode::systemAndDisplay}));
  EXPECT_EQ(fromRawValue<AwakeMode>("systemOnly"), AwakeMode::systemOnly);
  EXPECT_EQ(fromRawValue<AwakeMode>("SystemOnly"), std::nullopt);
  // A session started with mode off would keep nothing awake, so off is replaced by
  // systemAndDisplay, while the other modes pass through unchanged.
  EXPECT_EQ(asSessionChoice(AwakeMode::off), AwakeMode::systemAndDisplay);
  EXPECT_EQ(asSessionChoice(AwakeMode::systemOnly), AwakeMode::systemOnly);
  EXPECT_EQ(asSessionChoice(AwakeMode::systemAndDisplay), AwakeMode::systemAndDisplay);
}

TEST(AwakePolicy, AssertionsForEveryModeAndSwitch) {
  struct Case {
    AwakeMode mode;
    bool disk, displayOff;
    AssertionSet expected;
  };
  // Mode off yields no assertions whatever the switches say. Otherwise the mode supplies the base
  // set, disk adds preventDiskIdle and displayOff adds preventSystemSleep, each independently of
  // the other. For example, systemOnly with displayOff alone gives preventUserIdleSystemSleep and
  // preventSystemSleep.
  const Case cases[] = {
      {AwakeMode::off, false, false, {}},
      {AwakeMode::off, true, true, {}},
      {AwakeMode::systemOnly, false, false, {preventUserIdleSystemSleep}},
      {AwakeMode::systemOnly, true, false, {preventUserIdleSystemSleep, preventDiskIdle}},
      {AwakeMode::systemOnly, false, true, {preventUserIdleSystemSleep, preventSystemSleep}},
      {AwakeMode::systemOnly,
       true,
       true,
       {preventUserIdleSystemSleep, preventDiskIdle, preventSystemSleep}},
      {AwakeMode::systemAndDisplay,
       false,
       false,
       {preventUserIdleSystemSleep, preventUserIdleDisplaySleep}},
      {AwakeMode::systemAndDisplay,
       true,
       false,
       {preventUserIdleSystemSleep, preventUserIdleDisplaySleep, preventDiskIdle}},
      {AwakeMode::systemAndDisplay,
       false,
       true,
       {preventUserIdleSystemSleep, preventUserIdleDisplaySleep, preventSystemSleep}},
      {AwakeMode::systemAndDisplay,
       true,
       true,
       {preventUserIdleSystemSleep, preventUserIdleDisplaySleep, preventSystemSleep,
        preventDiskIdle}},
  };
  for (const Case& c : cases) {
    // Both values are run against the same expected set, which shows that the screensaver flag
    // does not influence the assertions.
    for (bool screensaver : {false, true}) {
      const AwakePolicy policy{c.mode, c.disk, c.displayOff, screensaver};
      EXPECT_EQ(policy.assertions(), c.expected) << rawValue(c.mode) << c.disk << c.displayOff;
      EXPECT_EQ(policy.ineffective(true), AssertionSet{});
      // Only preventSystemSleep needs AC power, so it is the one assertion that can be ineffective
      // on battery. It counts only if the policy asks for it: with mode off and displayOff set,
      // the result stays empty.
      const AssertionSet offAC = c.mode != AwakeMode::off && c.displayOff
                                     ? AssertionSet{preventSystemSleep}
                                     : AssertionSet{};
      EXPECT_EQ(policy.ineffective(false), offAC) << rawValue(c.mode) << c.disk << c.displayOff;

      // Running the round trip inside both loops covers the screensaver flag as well, since a
      // reader that dropped it would fail for one of the two values.
      const Json json = policy.toJson();
      EXPECT_EQ(AwakePolicy::fromJson(JsonValue(json)), policy) << json;
    }
  }
}

// The flag changes no assertion, yet it must still take part in equality and JSON; otherwise a
// change to this setting alone would look like no change.
TEST(AwakePolicy, ScreensaverCountsForEqualityAndJsonOnly) {
  const AwakePolicy without{AwakeMode::systemOnly, false, false, false};
  const AwakePolicy with{AwakeMode::systemOnly, false, false, true};
  EXPECT_NE(without, with);
  EXPECT_NE(without.toJson(), with.toJson());
  const std::unordered_set<AwakePolicy> set{without, with, without};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(AwakePolicy::off(), (AwakePolicy{AwakeMode::off, false, false, false}));
  EXPECT_EQ(with.toJson(), Json::parse(R"({"mode":"systemOnly","preventDiskIdle":false,
      "stayAwakeWithDisplayOff":false,"holdScreensaver":true})"));
}

TEST(AwakePolicyJson, ReadsExtraKeysAndRejectsMissingOrWrongValues) {
  // The unknown key note is skipped, and its position between known keys makes no difference.
  EXPECT_EQ(AwakePolicy::fromJson(JsonValue(Json::parse(
                R"({"mode":"systemAndDisplay","preventDiskIdle":true,"note":1,
                    "stayAwakeWithDisplayOff":false,"holdScreensaver":false})"))),
            (AwakePolicy{AwakeMode::systemAndDisplay, true, false, false}));

  struct Case {
    const char* document;
    Kind kind;
    CodingPath path;
  };
  // Each policy sits under the key p, so the expected paths show that the outer key is kept. A
  // missing key is reported at the object that lacks it, {"p"}, whereas a bad value is reported at
  // its own key, such as {"p", "mode"}. "Off" has the right type but names no mode, hence
  // dataCorrupted; the number 1 is a typeMismatch.
  const Case cases[] = {
      {R"({"p":{"mode":"off","preventDiskIdle":true,"stayAwakeWithDisplayOff":true}})",
       Kind::keyNotFound,
       {"p"}},
      {R"({"p":{"mode":"Off","preventDiskIdle":true,"stayAwakeWithDisplayOff":true,
               "holdScreensaver":false}})",
       Kind::dataCorrupted,
       {"p", "mode"}},
      {R"({"p":{"mode":1,"preventDiskIdle":true,"stayAwakeWithDisplayOff":true,
               "holdScreensaver":false}})",
       Kind::typeMismatch,
       {"p", "mode"}},
      {R"({"p":{"mode":"off","preventDiskIdle":1,"stayAwakeWithDisplayOff":true,
               "holdScreensaver":false}})",
       Kind::typeMismatch,
       {"p", "preventDiskIdle"}},
      {R"({"p":"off"})", Kind::typeMismatch, {"p"}},
  };
  for (const Case& c : cases) {
    // Going through root.member("p") is what puts p at the front of the path; decoding the inner
    // object directly would leave it out.
    const DecodingError error = decodingErrorOf(
        c.document, [](const JsonValue& root) { AwakePolicy::fromJson(root.member("p")); });
    EXPECT_EQ(error.kind(), c.kind) << c.document;
    EXPECT_EQ(error.codingPath(), c.path) << c.document;
  }
}

TEST(AwakePolicyJson, StandaloneEnumerationsAreTheirTexts) {
  for (AssertionType type : allCases<AssertionType>())
    EXPECT_EQ(decodeRawValue<AssertionType>(JsonValue(toJson(type))), type);
  for (AwakeMode mode : allCases<AwakeMode>())
    EXPECT_EQ(decodeRawValue<AwakeMode>(JsonValue(toJson(mode))), mode);
  EXPECT_EQ(toJson(preventSystemSleep), "PreventSystemSleep");
  // The inner quotes belong to the document, which is a bare JSON string. The optional lookup
  // gives an empty result for an unknown text, but decoding has to throw.
  EXPECT_EQ(decodingErrorOf(R"("preventSystemSleep")",
                            [](const JsonValue& v) { decodeRawValue<AssertionType>(v); })
                .kind(),
            Kind::dataCorrupted);
}

}  // namespace
}  // namespace tarnwick
