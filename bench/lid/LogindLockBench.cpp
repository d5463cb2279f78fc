// Taking and releasing the override's inhibitor lock on a private bus with the stand-in login
// manager: one Inhibit call over a fresh connection, then the close of the lock's descriptor.
// Goal: median at most 2 ms of wall-clock time (the manager is another process), reported as the
// counter median_ms over every take-and-release of the run beside the usual mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/logind/InhibitorLock.hpp"
#include "support/PrivateBus.hpp"

namespace tarnwick {
namespace {

void BM_TakeAndReleaseLock(benchmark::State& state) {
  const testing::PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  if (!bus.up()) {
    state.SkipWithError(("the private bus did not come up: " + bus.startError()).c_str());
    return;
  }
  std::vector<double> milliseconds;
  milliseconds.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Result<UniqueFd> lock = takeInhibitorLock("sleep:handle-lid-switch", "Tarnwick Lid",
                                              "a closed-lid lease is held", "block");
    if (!lock) {
      state.SkipWithError(lock.error().message().c_str());
      return;
    }
    lock->reset();
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  const auto middle = milliseconds.begin() + static_cast<std::ptrdiff_t>(milliseconds.size() / 2);
  std::nth_element(milliseconds.begin(), middle, milliseconds.end());
  state.counters["median_ms"] = *middle;
}
BENCHMARK(BM_TakeAndReleaseLock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);

}  // namespace
}  // namespace tarnwick
