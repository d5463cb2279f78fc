// The closed-lid decision taken on the awake model's snapshot of the whole machine.
#include <gtest/gtest.h>

#include "core/awake/SystemSnapshot.hpp"
#include "core/lid/LidLease.hpp"

namespace tarnwick {
namespace {

// The snapshots' current time; the leases in the table are written as offsets from it.
const Instant N = instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z

struct SystemDecideCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  LidLease lease;
  bool onACPower;
  std::optional<std::int64_t> batteryPercent;
  LidDecision expected;
};

class LidPolicyOnSystemSnapshot : public testing::TestWithParam<SystemDecideCase> {};

// The power fields and the instant reach the policy; the applications, displays and volumes,
// which the lid model knows nothing of, change nothing.
TEST_P(LidPolicyOnSystemSnapshot, DecidesOnItsPowerSide) {
  const SystemDecideCase& c = GetParam();
  // The applications, displays and volumes are the same in every case, so differences between the
  // results come from the lease, the power fields and the clock.
  const SystemSnapshot snapshot{.runningApplications = {"Keynote"},
                                .frontmostApplication = "Keynote",
                                .externalDisplayCount = 2,
                                .mountedVolumeNames = {"Backup"},
                                .onACPower = c.onACPower,
                                .batteryPercent = c.batteryPercent,
                                .now = N};
  EXPECT_EQ(LidPolicy::decide(c.lease, snapshot, LidLease::maximumHeartbeatAge), c.expected);
  // Without a lease the answer is noLease, even for a snapshot on which the lease above keeps the
  // machine awake.
  EXPECT_EQ(LidPolicy::decide(std::nullopt, snapshot, LidLease::maximumHeartbeatAge),
            LidDecision::allowSleep(LidRevertReason::noLease));
}

// Each refusal is set up so that a single condition fails. A lease that expires exactly now has
// expired. A heartbeat 46 seconds old is one past the limit of 45. The unplugged case has a full
// battery and a floor of 0, so only the adapter requirement can fire. 19 is just under the floor
// of 20, while a missing reading does not count as low.
INSTANTIATE_TEST_SUITE_P(
    Table, LidPolicyOnSystemSnapshot,
    testing::Values(
        SystemDecideCase{"keepAwake", {N + 600, N, 20, true}, true, 50, LidDecision::keepAwake()},
        SystemDecideCase{"expiredByTheSnapshotsNow",
                         {N, N, 0, false},
                         true,
                         100,
                         LidDecision::allowSleep(LidRevertReason::expired)},
        SystemDecideCase{"heartbeatOldAtTheSnapshotsNow",
                         {N + 600, N + -46, 0, false},
                         true,
                         100,
                         LidDecision::allowSleep(LidRevertReason::appStoppedResponding)},
        SystemDecideCase{"unplugged",
                         {N + 600, N, 0, true},
                         false,
                         100,
                         LidDecision::allowSleep(LidRevertReason::unplugged)},
        SystemDecideCase{"batteryBelowTheFloor",
                         {N + 600, N, 20, false},
                         false,
                         19,
                         LidDecision::allowSleep(LidRevertReason::batteryTooLow)},
        SystemDecideCase{"noBatteryReadingPassesTheFloor",
                         {N + 600, N, 20, false},
                         false,
                         std::nullopt,
                         LidDecision::keepAwake()}),
    [](const testing::TestParamInfo<SystemDecideCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace tarnwick
