// The placeholders the catalogues' texts are filled through, reordered as a language needs them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "companion/client/Translation.hpp"

namespace tarnwick {
namespace {

TEST(Translation, PlaceholdersAreFilledInOrderOrByNumber) {
  struct Case {
    const char* pattern;
    std::string filled;
  };
  const Case cases[] = {
      {"Keeping awake until %1$s (%2$s left).", "Keeping awake until 17:30 (5 min left)."},
      {"%2$s まで (%1$s)", "5 min まで (17:30)"},
      {"%s and %s", "17:30 and 5 min"},
      {"%1$s, as in run -- %1$s", "17:30, as in run -- 17:30"},
      {"at %s%% and 100 %%", "at 17:30% and 100 %"},
      // Not placeholders: kept as written; one without a value reads as empty.
      {"50% %d %1$d %", "50% %d %1$d %"},
      {"%3$s|%s|%s|%s", "|17:30|5 min|"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.pattern, {"17:30", "5 min"}), c.filled) << c.pattern;
}

TEST(Translation, TextsStayEnglishUntilAProgramAsks) {
  // The tests' process never calls translateTexts(): whatever the environment says, English.
  ::setenv("LANGUAGE", "de", 1);
  ::setenv("TARNWICK_LOCALEDIR", TARNWICK_LOCALE_TREE, 1);
  EXPECT_STREQ(tr("Not keeping awake."), "Not keeping awake.");
  EXPECT_STREQ(trCount("%s day", "%s days", 1), "%s day");
  EXPECT_STREQ(trCount("%s day", "%s days", 2), "%s days");
  ::unsetenv("LANGUAGE");
  ::unsetenv("TARNWICK_LOCALEDIR");
}

}  // namespace
}  // namespace tarnwick
