// The tray's look: which icon and which line each state gets, and the line read again later.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "companion/client/CompanionTexts.hpp"
#include "indicator/IndicatorLook.hpp"
#include "support/CompanionStates.hpp"

namespace tarnwick {
namespace {

// 2027-01-15T10:00:00Z.
const Instant kNow = instantFromUnix(1800007200);
const AwakePolicy kPolicy = testing::kSessionPolicy;

CompanionState idleState() {
  return testing::idleState(kNow);
}

// The session starts at kNow, so an ending given as a length counts from 10:00 UTC: after(1800)
// ends at 10:30.
CompanionState manual(SessionEnding ending, bool lidLease) {
  CompanionState state = idleState();
  state.keepingAwake = true;
  state.reason = AwakeDecision::Reason::manual;
  state.session = Session{kPolicy, ending, kNow};
  state.inhibitors = {"idle", "sleep"};
  // Set apart from the ending, because the icon depends on it: the table expects the awake icon
  // without the lease and the lid-closed icon with it.
  state.lidLeaseHeld = lidLease;
  return state;
}

// The same trigger is listed as holding whether or not the state is awake, since the suppressed
// line has to name it too. The battery row also carries it, and its expected line leaves it out.
CompanionState withReason(AwakeDecision::Reason reason, bool awake) {
  CompanionState state = idleState();
  state.keepingAwake = awake;
  state.reason = reason;
  state.holdingTriggers = {Trigger::powerAdapterConnected()};
  return state;
}

class IndicatorLookTest : public ::testing::Test {
 protected:
  // The lines print local clock times, so the zone is pinned before each test; elsewhere than in
  // UTC, kNow + 1800 would not read as 10:30. tzset makes the C library take up the new TZ.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

TEST_F(IndicatorLookTest, EachStateHasItsIconAndFirstLine) {
  struct Case {
    const char* what;
    std::optional<CompanionState> state;
    const char* icon;
    const char* line;
    bool timeLeft;
  };
  CompanionState expired = idleState();
  expired.lastEnding = AwakeDecision::Reason::expired;
  CompanionState lidLeaseIdle = idleState();
  lidLeaseIdle.lidLeaseHeld = true;
  CompanionState lidHelperMissing = manual(SessionEnding::indefinite(), true);
  lidHelperMissing.helper = LidHelperStatus::missing;
  CompanionState lidNotRelayed = manual(SessionEnding::indefinite(), true);
  lidNotRelayed.helper = LidHelperStatus::installedButNotRelaying;
  const Case cases[] = {
      {"unreachable", std::nullopt, "tarnwick-indicator-not-running",
       "The tarnwick service is not running.", false},
      {"idle", idleState(), "tarnwick-indicator-off", "Not keeping awake.", false},
      {"a lease left over does not make it awake", lidLeaseIdle, "tarnwick-indicator-off",
       "Not keeping awake.", false},
      {"ended", expired, "tarnwick-indicator-off", "Not keeping awake: the session has ended.",
       false},
      {"for 30 minutes", manual(SessionEnding::after(1800), false), "tarnwick-indicator-awake",
       "Keeping awake until 10:30 (30 min left).", true},
      {"until an instant, the lid leased", manual(SessionEnding::until(kNow + 7200), true),
       "tarnwick-indicator-lid-closed", "Keeping awake until 12:00 (2 h left).", true},
      {"indefinitely, the lid leased", manual(SessionEnding::indefinite(), true),
       "tarnwick-indicator-lid-closed", "Keeping awake until you deactivate it.", false},
      {"a lease the helper cannot take: no lid-closed face", lidHelperMissing,
       "tarnwick-indicator-awake", "Keeping awake until you deactivate it.", false},
      {"a lease the helper does not get: no lid-closed face", lidNotRelayed,
       "tarnwick-indicator-awake", "Keeping awake until you deactivate it.", false},
      {"a trigger", withReason(AwakeDecision::Reason::trigger, true), "tarnwick-indicator-trigger",
       "Keeping awake: a trigger holds (the power adapter is connected).", false},
      {"suppressed", withReason(AwakeDecision::Reason::suppressed, false), "tarnwick-indicator-off",
       "Not keeping awake: switched off while a trigger holds (the power adapter is connected); "
       "the triggers act again once they no longer hold.",
       false},
      {"the battery stops it", withReason(AwakeDecision::Reason::stoppedByBattery, false),
       "tarnwick-indicator-off", "Not keeping awake: the battery rule stops it.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IndicatorLook look = lookOf(c.state);
    EXPECT_EQ(iconName(look.icon), c.icon);
    EXPECT_EQ(look.statusLine, c.line);
    EXPECT_EQ(look.toolTip, std::string("Tarnwick\n") + c.line);
    EXPECT_EQ(look.showsTimeLeft, c.timeLeft);
    EXPECT_EQ(look.serviceRunning, c.state.has_value());
  }
}

// The lid item acts, and shows its setting's tick, only while the helper can act; otherwise it
// says why not. With the service down no item that asks it acts.
TEST_F(IndicatorLookTest, TheLidItemSaysWhyItCannotAct) {
  struct Case {
    std::optional<CompanionState> state;
    const char* label;
    bool acts;
  };
  const auto helper = [](LidHelperStatus status) {
    CompanionState state = manual(SessionEnding::indefinite(), false);
    state.helper = status;
    return state;
  };
  const Case cases[] = {
      {helper(LidHelperStatus::working), "Also with the lid closed", true},
      {helper(LidHelperStatus::missing),
       "Also with the lid closed — the lid helper is not installed", false},
      {helper(LidHelperStatus::installedButNotRelaying),
       "Also with the lid closed — the lid helper does not get the lease", false},
      {std::nullopt, "Also with the lid closed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const IndicatorLook look = lookOf(c.state);
    EXPECT_EQ(look.lidLabel, c.label);
    EXPECT_EQ(look.lidActs, c.acts);
  }
}

// A name the line quotes is written as it is; the tooltip, which the tray renders as markup,
// carries it escaped so that it neither formats the rest nor vanishes as a tag.
TEST_F(IndicatorLookTest, TheTooltipEscapesWhatTheLineQuotes) {
  CompanionState state = withReason(AwakeDecision::Reason::trigger, true);
  state.holdingTriggers = {Trigger::volumeMounted("<b>Backup</b> & Co")};
  const IndicatorLook look = lookOf(state);
  EXPECT_NE(look.statusLine.find("<b>Backup</b> & Co"), std::string::npos) << look.statusLine;
  EXPECT_NE(look.toolTip.find("&lt;b&gt;Backup&lt;/b&gt; &amp; Co"), std::string::npos)
      << look.toolTip;
  EXPECT_TRUE(look.toolTip.starts_with("Tarnwick\nKeeping awake")) << look.toolTip;
  EXPECT_EQ(look.toolTip.find_first_of("<>"), std::string::npos) << look.toolTip;
  EXPECT_EQ(escapedMarkup("a&b<c>d"), "a&amp;b&lt;c&gt;d");
}

// While the lid lease is in force the tooltip says who acts on the lid and what was done, as the
// status does; without a lease it says nothing of the lid.
TEST_F(IndicatorLookTest, TheTooltipSaysWhoActsOnTheLid) {
  CompanionState state = withReason(AwakeDecision::Reason::manual, true);
  EXPECT_EQ(lookOf(state).toolTip.find("lid"), std::string::npos) << lookOf(state).toolTip;
  state.lid = {.actor = "kde", .holder = "PowerDevil", .done = "leftAlone", .problem = {}};
  const IndicatorLook look = lookOf(state);
  EXPECT_TRUE(
      look.toolTip.ends_with("\nKDE's power management acts on the lid; its lid action is "
                             "'do nothing' while the lease holds, and a closed lid locks "
                             "the session."))
      << look.toolTip;
  EXPECT_EQ(look.statusLine.find('\n'), std::string::npos);
}

// The time left is read at the instant asked for, not the state's own: the line counts down
// between the service's messages.
TEST_F(IndicatorLookTest, TheTimeLeftIsReadAtTheGivenInstant) {
  const CompanionState state = manual(SessionEnding::after(1800), false);
  // 1800 - 600 leaves 1200 s, so 20 min, while the end stays at 10:30.
  EXPECT_EQ(lookOf(state, kNow + 600).statusLine, "Keeping awake until 10:30 (20 min left).");
  // 1800 - 1780 leaves 20 s; under a minute the line counts in seconds.
  EXPECT_EQ(lookOf(state, kNow + 1780).statusLine, "Keeping awake until 10:30 (20 s left).");
}

}  // namespace
}  // namespace tarnwick
