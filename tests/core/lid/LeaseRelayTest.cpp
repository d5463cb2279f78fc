/*
 * Fixes the names and time limits of the lease relay, and the rule by which LidHelperStatus::judge
 * turns two flags and an optional number of seconds into a status.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/lid/LeaseRelay.hpp"

namespace tarnwick {
namespace {

TEST(LeaseRelayService, NamesAndGroups) {
  ASSERT_EQ(LeaseRelayService::groups.size(), 2u);
  EXPECT_EQ(LeaseRelayService::groups[0], "Q3M8TZ2KWD.group.orvu.tarnwick");
  EXPECT_EQ(LeaseRelayService::groups[1], "group.orvu.tarnwick");
  EXPECT_EQ(LeaseRelayService::name(LeaseRelayService::groups[0]),
            "Q3M8TZ2KWD.group.orvu.tarnwick.relay");
  EXPECT_EQ(LeaseRelayService::name("group.orvu.tarnwick"), "group.orvu.tarnwick.relay");
  // The suffix is appended to whatever is given, with no check for an empty group.
  EXPECT_EQ(LeaseRelayService::name(""), ".relay");
  EXPECT_EQ(LeaseRelayService::silenceLimit, 10.0);
}

TEST(LidHelperStatus, Judge) {
  struct Case {
    bool dropBox;
    bool copy;
    std::optional<Seconds> out;
    LidHelperStatus expected;
  };
  // A false dropBox decides first, whatever the rest says, then a true copy. Only after those does
  // the time count, and 15 itself is already too long while 14.999 is not. No time, NaN and
  // negative times all leave the status at working.
  for (const Case& c : {
           Case{false, true, 100, LidHelperStatus::missing},
           Case{true, true, 1000, LidHelperStatus::working},
           Case{true, false, std::nullopt, LidHelperStatus::working},
           Case{true, false, 14.999, LidHelperStatus::working},
           Case{true, false, 15, LidHelperStatus::installedButNotRelaying},
           Case{true, false, NAN, LidHelperStatus::working},
           Case{true, false, -20, LidHelperStatus::working},
       }) {
    EXPECT_EQ(LidHelperStatus::judge(c.dropBox, c.copy, c.out), c.expected)
        << c.dropBox << c.copy << c.out.value_or(-1);
  }
  EXPECT_EQ(LidHelperStatus::relayGrace, 15.0);
}

}  // namespace
}  // namespace tarnwick
