// The lid lease over a run of steps, against a stand-in relay: when one is sent, how long it
// lasts, what is logged, and the helper's status while it is out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "companion/LidLeaseGrant.hpp"
#include "core/base/InternetDate.hpp"
#include "core/lid/LidLease.hpp"

namespace tarnwick {
namespace {

struct Relay {
  std::vector<std::string> granted;
  int revoked = 0;
  bool refusing = false;
  std::vector<std::string> log;
};

SystemError refusal() {
  return {std::make_error_code(std::errc::connection_refused), "relay"};
}

TEST(LidLeaseGrant, SentAtEachHeartbeatReplacedAtOnceAndRevokedOnce) {
  Relay relay;
  LidLeaseGrant lease(
      [&](const std::string& text) -> Result<void> {
        // Recorded before the refusal, so that a lease the relay turned down can still be decoded
        // and checked, as in the step at 35.
        relay.granted.push_back(text);
        if (relay.refusing) return refusal();
        return {};
      },
      [&]() -> Result<void> {
        ++relay.revoked;
        if (relay.refusing) return refusal();
        return {};
      },
      15, [&](std::string_view line) { relay.log.emplace_back(line); });
  const Instant start = instantFromUnix(1.8e9);
  const auto until = [](Instant at) { return formatInternetDate(at); };

  enum class Act { keep, replaceAndKeep, revoke };
  struct Step {
    std::string name;
    Seconds at;
    Act act;
    // Nothing means a session without end, whose lease is capped at the longest duration. The
    // revoke steps leave it empty, and it is not read there.
    std::optional<Seconds> remaining;
    bool relayRefuses;
    /// The expiry of the lease sent, as seconds from the start; nothing when none was sent.
    std::optional<Seconds> sentUntil;
    std::vector<std::string> log;
    bool out;
    bool failed;
  };
  const Seconds max = LidLease::maximumDuration;
  // The steps share one lease, so their order matters. At 14 with 1786 left the end is still 1800
  // and nothing is sent; at 15 the heartbeat is due and the same end goes out again, without a log
  // line. At 35 the capped end has moved on with the clock, from 20 + max to 35 + max, and the
  // refusal makes keep fail but leaves the lease out.
  const Step steps[] = {
      {"the first",
       0,
       Act::keep,
       1800,
       false,
       1800,
       {"lid lease granted until " + until(start + 1800)},
       true,
       false},
      {"before the heartbeat", 14, Act::keep, 1786, false, std::nullopt, {}, true, false},
      {"at the heartbeat", 15, Act::keep, 1785, false, 1800, {}, true, false},
      {"a new session without end, capped",
       20,
       Act::replaceAndKeep,
       std::nullopt,
       false,
       20 + max,
       {"lid lease replaced: until " + until(start + 20 + max)},
       true,
       false},
      {"a relay that refuses", 35, Act::keep, std::nullopt, true, 35 + max, {}, true, true},
      {"revoked, the relay refusing",
       40,
       Act::revoke,
       std::nullopt,
       true,
       std::nullopt,
       {"lid lease revoked, but the relay was not told: relay: Connection refused"},
       false,
       false},
      {"revoked again: nothing out",
       41,
       Act::revoke,
       std::nullopt,
       false,
       std::nullopt,
       {},
       false,
       false},
      {"out again at once, whatever the last heartbeat",
       42,
       Act::keep,
       60,
       false,
       102,
       {"lid lease granted until " + until(start + 102)},
       true,
       false},
      {"revoked",
       43,
       Act::revoke,
       std::nullopt,
       false,
       std::nullopt,
       {"lid lease revoked"},
       false,
       false},
  };
  int revoked = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    relay.refusing = step.relayRefuses;
    relay.granted.clear();
    relay.log.clear();
    const Instant now = start + step.at;
    Result<void> kept;
    switch (step.act) {
      case Act::replaceAndKeep:
        // The keep that follows must send a lease, though only 5 seconds have passed since the
        // heartbeat at 15.
        lease.replaceAtOnce();
        [[fallthrough]];
      case Act::keep:
        kept = lease.keep(now, step.remaining,
                          {.minimumBatteryPercent = 30, .requiresPowerAdapter = false});
        break;
      case Act::revoke:
        // Asked before revoking, since afterwards nothing is out. The step at 41 therefore leaves
        // the count at 1, and the one at 43 makes it 2.
        if (lease.out()) ++revoked;
        lease.revoke();
        break;
    }
    EXPECT_EQ(!kept, step.failed);
    if (step.sentUntil) {
      ASSERT_EQ(relay.granted.size(), 1u);
      const LidLease sent = LidLease::decode(relay.granted[0]);
      EXPECT_EQ(sent.expiresAt, start + *step.sentUntil);
      EXPECT_EQ(sent.heartbeatAt, now);
      EXPECT_EQ(sent.minimumBatteryPercent, 30);
    } else {
      EXPECT_TRUE(relay.granted.empty());
    }
    EXPECT_EQ(relay.log, step.log);
    EXPECT_EQ(lease.out(), step.out);
    EXPECT_EQ(relay.revoked, revoked);
  }
}

// Without a relayed copy, a lease out for the relay's grace counts as not reaching the helper.
TEST(LidLeaseGrant, TheHelpersStatusCountsTheTimeTheLeaseIsOut) {
  LidLeaseGrant lease([](const std::string&) -> Result<void> { return {}; },
                      []() -> Result<void> { return {}; }, 15, [](std::string_view) {});
  const Instant start = instantFromUnix(1.8e9);
  const HelperFacts noCopy{.dropBoxExists = true, .relayedCopyExists = false};
  const HelperFacts copy{.dropBoxExists = true, .relayedCopyExists = true};
  const HelperFacts noDropBox{.dropBoxExists = false, .relayedCopyExists = false};
  const Seconds grace = LidHelperStatus::relayGrace;

  EXPECT_EQ(lease.helperStatus(start + 100, noCopy), LidHelperStatus::working) << "none out";
  (void)lease.keep(start, 600, {});
  EXPECT_EQ(lease.helperStatus(start + (grace - 1), noCopy), LidHelperStatus::working);
  // The grace is over at exactly its length; one second earlier the helper still counts as
  // working.
  EXPECT_EQ(lease.helperStatus(start + grace, noCopy), LidHelperStatus::installedButNotRelaying);
  EXPECT_EQ(lease.helperStatus(start + grace, copy), LidHelperStatus::working);
  EXPECT_EQ(lease.helperStatus(start + grace, noDropBox), LidHelperStatus::missing);
  // Renewing keeps the time out counted from the first grant.
  (void)lease.keep(start + 15, 585, {});
  // Counted from the first grant the lease has been out for 16 seconds, counted from the renewal
  // for only 1, so the two readings differ as long as the grace lies between them.
  EXPECT_EQ(lease.helperStatus(start + 16, noCopy), LidHelperStatus::installedButNotRelaying);
  lease.revoke();
  EXPECT_EQ(lease.helperStatus(start + 100, noCopy), LidHelperStatus::working);
}

}  // namespace
}  // namespace tarnwick
