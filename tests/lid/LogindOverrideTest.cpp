// The login manager's lock as the override, in-process against the stand-in manager.
#include <gtest/gtest.h>

#include "lid/LogindOverride.hpp"
#include "support/PrivateBus.hpp"

namespace tarnwick {
namespace {

using testing::PrivateBus;

const std::string kInhibit =
    "inhibit \"sleep:handle-lid-switch\" \"Tarnwick Lid\" \"a closed-lid lease is held\" "
    "\"block\"";

TEST(LogindOverride, OnTakesOneLockAndOffClosesIt) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  LogindOverride override;

  EXPECT_EQ(override.set(false), ToolOutcome::succeeded);  // nothing held: nothing to do
  EXPECT_EQ(override.set(true), ToolOutcome::succeeded);
  EXPECT_TRUE(override.held());
  EXPECT_EQ(override.set(true), ToolOutcome::succeeded);  // kept, not taken again
  // The whole log is compared, so a second request from the repeated switch-on would show up as an
  // extra line.
  EXPECT_EQ(bus.events(), "ready\n" + kInhibit + "\n");

  EXPECT_EQ(override.set(false), ToolOutcome::succeeded);
  EXPECT_FALSE(override.held());
  EXPECT_TRUE(bus.waitForEvent("released \"Tarnwick Lid\""));
  EXPECT_EQ(override.set(false), ToolOutcome::succeeded);
}

TEST(LogindOverride, ALockNotGivenFailsTheSwitchOnAndLeavesNothingHeld) {
  // A manager that says no and a bus with no manager must look the same to the caller. Each gets
  // its own bus and override, so nothing carries over between the two.
  for (const PrivateBus::Manager manager :
       {PrivateBus::Manager::refusing, PrivateBus::Manager::absent}) {
    const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, manager);
    ASSERT_TRUE(bus.up()) << bus.startError();
    LogindOverride override;
    EXPECT_EQ(override.set(true), ToolOutcome::failed);
    EXPECT_FALSE(override.held());
    EXPECT_EQ(override.set(false), ToolOutcome::succeeded);
  }
}

TEST(LogindOverride, CopiesOfTheSwitchShareOneLock) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const SwitchOverride on = logindOverride();
  const SwitchOverride copy = on;
  EXPECT_EQ(on(true), ToolOutcome::succeeded);
  EXPECT_EQ(copy(true), ToolOutcome::succeeded);
  EXPECT_EQ(copy(false), ToolOutcome::succeeded);
  EXPECT_TRUE(bus.waitForEvent("released \"Tarnwick Lid\""));
  // With a lock per copy, the switch-on through the copy would log a second "inhibit", and the
  // switch-off would leave the first lock open.
  EXPECT_EQ(testing::ChildProcess::occurrences(bus.events(), "inhibit"), 1) << bus.events();
}

}  // namespace
}  // namespace tarnwick
