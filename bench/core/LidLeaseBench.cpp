// Lease decoding against the JSON parse it rests on, and the closed-lid decision.
#include <benchmark/benchmark.h>

#include "core/lid/LidLease.hpp"

namespace tarnwick {
namespace {

// Both decoding benchmarks read these same bytes, so the difference between their times is what
// the lease adds to the bare JSON parse. The decision benchmark skips decoding and starts from a
// lease built directly.
const std::string kLeaseBytes =
    R"({"expiresAt":"2026-12-16T20:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
    R"("minimumBatteryPercent":20,"requiresPowerAdapter":false})";

void BM_JsonParseOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(kLeaseBytes));
}
BENCHMARK(BM_JsonParseOnly);

void BM_LeaseDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LidLease::decode(kLeaseBytes));
}
BENCHMARK(BM_LeaseDecode);

void BM_LidPolicyDecide(benchmark::State& state) {
  // The expiry is 28800 seconds (8 hours) after the heartbeat, and the snapshot's clock stands 10
  // seconds after it.
  const std::optional<LidLease> lease =
      LidLease{instantFromUnix(1797451200), instantFromUnix(1797422400), 20, true};
  PowerSnapshot snapshot{
      .onACPower = true, .batteryPercent = 80, .now = instantFromUnix(1797422410)};
  for (auto _ : state) {
    // Passing the snapshot as a mutable object makes the compiler assume it changed, so the
    // decision cannot be computed once and reused.
    benchmark::DoNotOptimize(snapshot);
    benchmark::DoNotOptimize(LidPolicy::decide(lease, snapshot, LidLease::maximumHeartbeatAge));
  }
}
BENCHMARK(BM_LidPolicyDecide);

}  // namespace
}  // namespace tarnwick
