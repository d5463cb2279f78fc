// The awake decision over a realistic trigger list, and the calendar reads it rests on.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/awake/AwakeDecision.hpp"

namespace tarnwick {
namespace {

// Times one decision over ten triggers, then calendar operations by themselves: reading
// components, copying, creating, and setting a time of day. The measurements that need a moment
// start from this fixed instant, so runs on different days judge the same data. Except in the
// creation benchmark, the New York calendar is built before the timed loop, which keeps its
// construction out of the figures.
const Instant kNow = instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z, a Wednesday

SystemSnapshot snapshot() {
  return SystemSnapshot{
      .runningApplications = {"com.example.editor", "com.example.mail", "com.example.browser",
                              "com.example.terminal", "com.example.music"},
      .frontmostApplication = "com.example.editor",
      .externalDisplayCount = 0,
      .mountedVolumeNames = {"Macintosh HD", "Backup"},
      .onACPower = false,
      .batteryPercent = 64,
      .now = kNow};
}

// Ten triggers of which none holds for the snapshot above, so that every one is judged.
std::vector<Trigger> tenTriggers() {
  // Noon UTC is 07:00 in New York, minute 420 of the day. That lies outside both 1320 to 360
  // (22:00 to 06:00, across midnight) and 540 to 1020 (09:00 to 17:00), whatever the weekday. The
  // charge of 64 likewise stays under 80.
  return {Trigger::applicationRunning("com.example.video"),
          Trigger::applicationRunning("com.example.compiler"),
          Trigger::applicationFrontmost("com.example.slides"),
          Trigger::externalDisplayConnected(),
          Trigger::volumeMounted("Studio"),
          Trigger::volumeMounted("Caf\u00e9"),
          Trigger::powerAdapterConnected(),
          Trigger::batteryAtLeast(80),
          Trigger::betweenTimes(1320, 360, {2, 3, 4, 5, 6}),
          Trigger::betweenTimes(540, 1020, {1, 7})};
}

void BM_AwakeDecisionTenTriggers(benchmark::State& state) {
  const std::vector<Trigger> triggers = tenTriggers();
  const SystemSnapshot machine = snapshot();
  const Calendar calendar = Calendar::gregorian("America/New_York").value();
  const AwakePolicy triggerPolicy{AwakeMode::systemOnly, false, false, false};
  const BatteryRule rule{true, 20, false};
  // Left empty, so no session can settle the decision ahead of the triggers.
  const std::optional<Session> session;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AwakeDecision::decide(session, triggers, TriggerMatch::any,
                                                   triggerPolicy, rule, machine, false, calendar));
  }
}
BENCHMARK(BM_AwakeDecisionTenTriggers);

void BM_CalendarComponents(benchmark::State& state) {
  const Calendar calendar = Calendar::gregorian("America/New_York").value();
  Instant now = kNow;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calendar.components(now));
    // Moving on one second per pass keeps the loop from asking about the same instant every time.
    now = now + 1.0;
  }
}
BENCHMARK(BM_CalendarComponents);

void BM_CalendarCopy(benchmark::State& state) {
  const Calendar calendar = Calendar::gregorian("America/New_York").value();
  // The temporary dies within the statement, so each pass pays for destroying the copy as well as
  // making it.
  for (auto _ : state) benchmark::DoNotOptimize(Calendar(calendar));
}
BENCHMARK(BM_CalendarCopy);

void BM_CalendarCreate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Calendar::gregorian("America/New_York"));
}
BENCHMARK(BM_CalendarCreate);

void BM_CalendarDateBySetting(benchmark::State& state) {
  const Calendar calendar = Calendar::gregorian("America/New_York").value();
  for (auto _ : state) benchmark::DoNotOptimize(calendar.dateBySetting(17, 30, 0, kNow));
}
BENCHMARK(BM_CalendarDateBySetting);

}  // namespace
}  // namespace tarnwick
