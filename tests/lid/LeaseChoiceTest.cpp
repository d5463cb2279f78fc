// Which lease the daemon decides on when several people's leases and root's are there: on Linux
// the one that holds, so no lease can switch the others' off, and none dated far ahead counts; on
// the Mac the latest end, whatever its state.
#include <gtest/gtest.h>

#include <vector>

#include "lid/LeaseChoice.hpp"

namespace tarnwick {
namespace {

const Instant kNow = instantFromUnix(1'800'000'000);
// On battery at 80 %.
const PowerSnapshot kSnapshot{.onACPower = false, .batteryPercent = 80, .now = kNow};
// Root's fixed lease: an hour left, renewed just now, no power conditions.
const LidLease kRoots{kNow + 3600, kNow, 0, false};

LidDecision decided(const std::vector<LidLease>& found, LeaseChoice choice) {
  return LidPolicy::decide(chooseLease(found, choice, kSnapshot, LidLease::maximumHeartbeatAge),
                           kSnapshot, LidLease::maximumHeartbeatAge);
}

TEST(LeaseChoice, OnLinuxNoLeaseSwitchesOffOneThatHoldsNorKeepsAwakeFromFarAhead) {
  const Instant year9999 = instantFromUnix(253'402'300'799);
  const LidDecision awake = LidDecision::keepAwake();
  struct Case {
    const char* what;
    std::vector<LidLease> found;
    LidDecision linux;
    LidDecision macos;
  };
  const Case cases[] = {
      {"ending in 9999 with a stale heartbeat",
       {kRoots, {year9999, kNow + -600, 0, false}},
       awake,
       LidDecision::allowSleep(LidRevertReason::appStoppedResponding)},
      {"requiring the adapter, on battery",
       {kRoots, {kNow + 7200, kNow, 0, true}},
       awake,
       LidDecision::allowSleep(LidRevertReason::unplugged)},
      {"requiring 101 %",
       {{kNow + 7200, kNow, 101, false}, kRoots},
       awake,
       LidDecision::allowSleep(LidRevertReason::batteryTooLow)},
      {"ending a second later, already stale",
       {kRoots, {kNow + 3601, kNow + -46, 0, false}},
       awake,
       LidDecision::allowSleep(LidRevertReason::appStoppedResponding)},
      {"a heartbeat dated 9999, nothing renewing it",
       {{kNow + 3600, year9999, 0, false}},
       LidDecision::allowSleep(LidRevertReason::noLease),
       awake},
      {"ending more than eight hours ahead",
       {{kNow + 8 * 3600 + 1, kNow, 0, false}},
       LidDecision::allowSleep(LidRevertReason::noLease),
       awake},
      {"ending exactly eight hours and beating a minute ahead",
       {{kNow + 8 * 3600, kNow + 60, 0, false}},
       awake,
       awake},
      {"none holding: the latest-ending one's verdict",
       {{kNow + -10, kNow + -20, 0, false}, {kNow + 60, kNow + -50, 0, false}},
       LidDecision::allowSleep(LidRevertReason::appStoppedResponding),
       LidDecision::allowSleep(LidRevertReason::appStoppedResponding)},
      {"none at all",
       {},
       LidDecision::allowSleep(LidRevertReason::noLease),
       LidDecision::allowSleep(LidRevertReason::noLease)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decided(c.found, LeaseChoice::latestHolding), c.linux) << c.what;
    EXPECT_EQ(decided(c.found, LeaseChoice::latestEnd), c.macos) << c.what;
  }
}

TEST(LeaseChoice, OfThoseThatHoldTheLatestEndingOneIsChosenAndTheEarlierOnATie) {
  const LidLease later{kNow + 7200, kNow + -10, 0, false};
  const LidLease tie{kNow + 7200, kNow + -20, 0, false};
  EXPECT_EQ(chooseLease({kRoots, later, tie}, LeaseChoice::latestHolding, kSnapshot, 45), later);
}

}  // namespace
}  // namespace tarnwick
