/*
 * Pins down which single mode the helper's switches select, and the exact status line made from a
 * decision and the macOS profile's texts.
 */
#include <gtest/gtest.h>

#include "lid/CurrentDecision.hpp"
#include "lid/HelperModes.hpp"
#include "places/LidProfile.hpp"

namespace tarnwick {
namespace {

TEST(HelperModes, SwitchPrecedence) {
  struct Case {
    std::vector<std::string> arguments;
    LidMode expected;
  };
  for (const Case& c : {
           // Rank decides, not position: revert wins even when --relay comes first, and --daemon
           // yields to relay and status. Switches match whole and case-sensitively, so --daemon=1
           // falls back to usage, while an unknown word beside a valid switch is ignored.
           Case{{}, LidMode::usage},
           Case{{"--status", "--revert"}, LidMode::revert},
           Case{{"--relay", "--revert", "--daemon"}, LidMode::revert},
           Case{{"--daemon", "--relay"}, LidMode::relay},
           Case{{"--daemon", "--status"}, LidMode::status},
           Case{{"extra", "--daemon", "--daemon"}, LidMode::daemon},
           Case{{"--DAEMON"}, LidMode::usage},
           Case{{"--daemon=1", "-status", "daemon", ""}, LidMode::usage},
       }) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    EXPECT_EQ(chooseMode(c.arguments), c.expected) << shown;
  }
}

TEST(HelperModes, StatusLines) {
  EXPECT_EQ(statusLine(LidDecision::keepAwake(), kMacosProfile.texts),
            "keeping the Mac awake with the lid closed");
  // A refusal appends its reason, spelled as the enumerator.
  EXPECT_EQ(statusLine(LidDecision::allowSleep(LidRevertReason::appStoppedResponding),
                       kMacosProfile.texts),
            "letting the Mac sleep: appStoppedResponding");
}

}  // namespace
}  // namespace tarnwick
