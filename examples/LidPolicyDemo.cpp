// Prints the closed-lid decision for a few sample leases and power states.
#include <cstdio>
#include <string>

#include "InternetDate.hpp"
#include "LidLease.hpp"

// Runs each sample through the same path: lease text is decoded if there is any, then judged
// against a snapshot of that sample's power state. One clock reading serves the sample dates and
// the snapshots alike, so the offsets between them are exact.
int main() {
  using namespace tarnwick;
  const Instant now = currentInstant();
  struct Sample {
    const char* what;
    std::string lease;  // empty: no lease
    bool onACPower;
    std::int64_t battery;
  };
  const auto at = [now](Seconds offset) { return formatInternetDate(now + offset); };
  // The expired lease began 7200 seconds ago for 3600, so it ended an hour ago. The one no longer
  // renewed still has 600 seconds to run, but its heartbeat is 60 seconds old.
  const Sample samples[] = {
      {"no lease", "", true, 80},
      {"fresh lease", LidLease::starting(now, 3600, 20, false).encode(), false, 80},
      {"expired lease", LidLease::starting(now + -7200, 3600, 0, false).encode(), true, 80},
      {"app stopped renewing",
       R"({"expiresAt":")" + at(600) + R"(","heartbeatAt":")" + at(-60) +
           R"(","minimumBatteryPercent":0,"requiresPowerAdapter":false})",
       true, 80},
      {"needs the adapter, unplugged", LidLease::starting(now, 3600, 0, true).encode(), false, 80},
      {"battery below the floor", LidLease::starting(now, 3600, 30, false).encode(), false, 25},
      {"not a lease", R"({"expiresAt":"tomorrow"})", true, 80},
  };
  for (const Sample& s : samples) {
    std::optional<LidLease> lease;
    if (!s.lease.empty()) {
      // A refused text leaves the lease empty, so that sample prints two lines: the refusal, then
      // the decision made without a lease.
      try {
        lease = LidLease::decode(s.lease);
      } catch (const DecodingError& error) {
        std::printf("%-30s refused: %s\n", s.what, error.what());
      }
    }
    const SystemSnapshot snapshot{
        .onACPower = s.onACPower, .batteryPercent = s.battery, .now = now};
    // The temporary string gives printf terminated text and lives until the call returns.
    std::printf(
        "%-30s -> %s\n", s.what,
        std::string(LidPolicy::decide(lease, snapshot, LidLease::maximumHeartbeatAge).text())
            .c_str());
  }
}
