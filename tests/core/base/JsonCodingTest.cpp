/*
 * Pins down which error the JSON layer raises for which fault, and where it says the fault lies.
 * Most tests hand decodingErrorOf a document and a small read; it returns the DecodingError that
 * the read raised, whose kind, coding path or description is then compared. Reads that must
 * succeed go through parseJson and a JsonValue directly.
 */
#include <gtest/gtest.h>

#include "core/base/JsonCoding.hpp"
#include "support/DecodingErrors.hpp"

namespace tarnwick {
namespace {

using Kind = DecodingError::Kind;

using tarnwick::testing::decodingErrorOf;

TEST(JsonCoding, MalformedTextIsCorruptedData) {
  try {
    parseJson("{\"a\":");
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.kind(), Kind::dataCorrupted);
    EXPECT_TRUE(error.codingPath().empty());
  }
}

TEST(JsonCoding, IntegersAreStrict) {
  const Json json = parseJson(R"({"a":20,"b":20.0,"c":-9223372036854775808})");
  const JsonValue root(json);
  EXPECT_EQ(root.member("a").integer(), 20);
  EXPECT_EQ(root.member("b").integer(), 20);
  EXPECT_EQ(root.member("c").integer(), INT64_MIN);

  struct Case {
    const char* document;
    Kind kind;
  };
  // A number that no 64-bit signed integer can hold is dataCorrupted, such as 9223372036854775808,
  // one above the maximum. A value of another JSON type is typeMismatch, null is valueNotFound and
  // an absent member is keyNotFound.
  for (const Case& c :
       {Case{R"({"v":20.5})", Kind::dataCorrupted},
        Case{R"({"v":9223372036854775808})", Kind::dataCorrupted},
        Case{R"({"v":1e300})", Kind::dataCorrupted}, Case{R"({"v":"20"})", Kind::typeMismatch},
        Case{R"({"v":true})", Kind::typeMismatch}, Case{R"({"v":null})", Kind::valueNotFound},
        Case{R"({"w":1})", Kind::keyNotFound}}) {
    EXPECT_EQ(
        decodingErrorOf(c.document, [](const JsonValue& v) { v.member("v").integer(); }).kind(),
        c.kind)
        << c.document;
  }
}

// No conversion happens in either direction: 1 does not read as true, nor false as 0.
TEST(JsonCoding, BooleansAndNumbersDoNotMix) {
  EXPECT_EQ(
      decodingErrorOf(R"({"v":1})", [](const JsonValue& v) { v.member("v").boolean(); }).kind(),
      Kind::typeMismatch);
  EXPECT_EQ(
      decodingErrorOf(R"({"v":false})", [](const JsonValue& v) { v.member("v").number(); }).kind(),
      Kind::typeMismatch);
}

TEST(JsonCoding, ErrorsCarryTheirCodingPath) {
  const auto error = decodingErrorOf(R"({"a":{"b":[1,{"c":"x"}]}})", [](const JsonValue& root) {
    const JsonValue a = root.member("a");
    const JsonValue b = a.member("b");
    b.element(1).member("c").integer();
  });
  EXPECT_EQ(error.kind(), Kind::typeMismatch);
  // Array positions enter the path as the text "Index n", counted from zero. The last step is the
  // member whose value had the wrong type.
  EXPECT_EQ(error.codingPath(), (CodingPath{"a", "b", "Index 1", "c"}));

  const auto missing =
      decodingErrorOf(R"({"a":{}})", [](const JsonValue& root) { root.member("a").member("zz"); });
  EXPECT_EQ(missing.kind(), Kind::keyNotFound);
  // For an absent member the path stops at the object that was searched, so "zz" is not in it.
  EXPECT_EQ(missing.codingPath(), (CodingPath{"a"}));
}

TEST(JsonCoding, OneCaseRule) {
  const auto cases = {std::string_view("on"), std::string_view("off")};
  // Keys outside the list are passed over: "other" neither counts as a second case nor spoils the
  // match.
  const Json good = parseJson(R"({"on":{},"other":1})");
  EXPECT_EQ(JsonValue(good).oneCase(cases), "on");

  // No listed key, two of them, or only an unknown one all fail with the same kind and
  // description.
  for (const char* document : {R"({})", R"({"on":{},"off":{}})", R"({"other":{}})"}) {
    const auto error = decodingErrorOf(document, [&](const JsonValue& v) { v.oneCase(cases); });
    EXPECT_EQ(error.kind(), Kind::typeMismatch) << document;
    EXPECT_EQ(error.description(), kInvalidNumberOfKeys) << document;
  }
  const auto nested = decodingErrorOf(R"({"x":{"on":{},"off":{}}})",
                                      [&](const JsonValue& v) { v.member("x").oneCase(cases); });
  EXPECT_EQ(nested.codingPath(), (CodingPath{"x"}));
}

TEST(JsonCoding, DatesNeedTextWithAZone) {
  EXPECT_EQ(decodingErrorOf(R"({"d":"2026-01-01T00:00:00"})",
                            [](const JsonValue& v) { v.member("d").internetDate(); })
                .kind(),
            Kind::dataCorrupted);
  EXPECT_EQ(decodingErrorOf(R"({"d":0})", [](const JsonValue& v) { v.member("d").internetDate(); })
                .kind(),
            Kind::typeMismatch);
}

}  // namespace
}  // namespace tarnwick
