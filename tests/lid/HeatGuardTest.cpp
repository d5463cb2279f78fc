// The heat guard as a table of looks: each kind of trip point and none, the lid and the override,
// the half minute hot and the minute cool to the boundary, and the lid opened while it holds.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lid/HeatGuard.hpp"

namespace tarnwick {
namespace {

using Change = HeatReport::Change;

// `milliCelsius` is thousandths of a degree, and `std::nullopt` there stands for a zone whose
// temperature could not be read. Without `trip` the zone has no trip point, and the table then
// expects a plain 90 °C limit.
ThermalZone zone(const std::string& type, std::optional<std::int64_t> milliCelsius,
                 std::optional<TripPoint> trip = std::nullopt) {
  // The folder name differs from the type on purpose: the expected reasons say "acpitz", not
  // "thermal_zone_acpitz", so a guard that reported the name of a zone with a type would fail.
  return {.name = "thermal_zone_" + type, .type = type, .milliCelsius = milliCelsius, .trip = trip};
}

// One look: seconds from the start, the lid, the override, the zones; then what the guard says.
struct Look {
  // Fractions are allowed, so that 29.9 and 104.9 can fall just short of the half minute and the
  // minute. Within a case the looks go forward in time.
  Seconds at;
  bool lidClosed;
  // May be off while the guard holds: the cooling case turns it off from second 35, and the cool
  // minute is still counted.
  bool overrideOn;
  std::vector<ThermalZone> zones;
  bool holds;
  // Set only on the look at which the hold begins or ends. A look in the middle of a hold expects
  // `none` with `holds` true.
  Change change;
  // Empty whenever `change` is `none`.
  std::string reason;
  // When the spell now running would be complete if nothing changed: 30 s after a zone became hot,
  // or 60 s after the zones became cool during a hold. With several hot zones it is the earliest,
  // as with gpu hot from 10 and acpitz from 30, which gives 40, not 60. Empty when no spell runs.
  std::optional<Seconds> deadline;  // seconds from the start
};

// Each case plays its looks in order into one guard and checks the full report after each. Time is
// passed in, so no look waits and the boundaries are exact.
TEST(HeatGuard, Looks) {
  const Instant start = instantFromUnix(1'800'000'000);
  const TripPoint hot95{TripKind::hot, 95'000};
  // Its limit is 75 °C (80 less 5), so a reading of 75'000 already starts the spell.
  const TripPoint passive80{TripKind::passive, 80'000};
  const TripPoint critical105{TripKind::critical, 105'000};
  // acpitz's limit is 90 °C (95 less 5), cool at 80 °C and below.
  const auto acpitz = [&](std::int64_t milli) { return zone("acpitz", milli, hot95); };
  // Shared by two cases that trip at 93'500 and at 93'000: the reason gives whole degrees, rounded
  // down.
  const std::string tooHot = "too hot (acpitz 93 °C, its hot point 95 °C)";
  struct Case {
    const char* what;
    std::vector<Look> looks;
  };
  const Case cases[] = {
      {"a hot point: at its limit for 30 s trips, 29.9 s does not",
       {{0, true, true, {acpitz(90'000)}, false, Change::none, "", 30},
        {29.9, true, true, {acpitz(93'000)}, false, Change::none, "", 30},
        {30, true, true, {acpitz(93'500)}, true, Change::tripped, tooHot, std::nullopt}}},
      {"just below the limit never trips",
       {{0, true, true, {acpitz(89'999)}, false, Change::none, "", std::nullopt},
        {100, true, true, {acpitz(89'999)}, false, Change::none, "", std::nullopt}}},
      {"a passive point",
       {{0, true, true, {zone("pch", 75'000, passive80)}, false, Change::none, "", 30},
        {30,
         true,
         true,
         {zone("pch", 75'000, passive80)},
         true,
         Change::tripped,
         "too hot (pch 75 °C, its passive point 80 °C)",
         std::nullopt}}},
      {"a critical point",
       {{0, true, true, {zone("cpu", 100'000, critical105)}, false, Change::none, "", 30},
        {30,
         true,
         true,
         {zone("cpu", 101'000, critical105)},
         true,
         Change::tripped,
         "too hot (cpu 101 °C, its critical point 105 °C)",
         std::nullopt}}},
      {"no trip point: 90 °C",
       {{0, true, true, {zone("gpu", 89'900)}, false, Change::none, "", std::nullopt},
        {10, true, true, {zone("gpu", 91'000)}, false, Change::none, "", 40},
        {40,
         true,
         true,
         {zone("gpu", 91'400)},
         true,
         Change::tripped,
         "too hot (gpu 91 °C, no trip point, 90 °C)",
         std::nullopt}}},
      {"a look below the limit starts the spell anew",
       {{0, true, true, {acpitz(92'000)}, false, Change::none, "", 30},
        {20, true, true, {acpitz(89'000)}, false, Change::none, "", std::nullopt},
        {25, true, true, {acpitz(92'000)}, false, Change::none, "", 55},
        {50, true, true, {acpitz(92'000)}, false, Change::none, "", 55}}},
      {"an open lid counts nothing",
       {{0, false, true, {acpitz(99'000)}, false, Change::none, "", std::nullopt},
        {60, false, true, {acpitz(99'000)}, false, Change::none, "", std::nullopt},
        {61, true, true, {acpitz(99'000)}, false, Change::none, "", 91}}},
      {"an override off counts nothing",
       {{0, true, false, {acpitz(99'000)}, false, Change::none, "", std::nullopt},
        {60, true, true, {acpitz(99'000)}, false, Change::none, "", 90}}},
      {"each zone's own spell; an unread zone is neither hot nor in the way",
       {{0, true, true, {acpitz(92'000), zone("pch", std::nullopt)}, false, Change::none, "", 30},
        {10, true, true, {acpitz(80'000), zone("gpu", 95'000)}, false, Change::none, "", 40},
        {30, true, true, {acpitz(92'000), zone("gpu", 95'000)}, false, Change::none, "", 40},
        {40,
         true,
         true,
         {acpitz(92'000), zone("gpu", 95'000)},
         true,
         Change::tripped,
         "too hot (gpu 95 °C, no trip point, 90 °C)",
         std::nullopt}}},
      {"cool for a minute lets go, 59.9 s does not; not cool enough starts anew",
       {{0, true, true, {acpitz(93'000)}, false, Change::none, "", 30},
        {30, true, true, {acpitz(93'000)}, true, Change::tripped, tooHot, std::nullopt},
        {35, true, false, {acpitz(80'000)}, true, Change::none, "", 95},
        {40, true, false, {acpitz(80'001)}, true, Change::none, "", std::nullopt},
        {45, true, false, {acpitz(70'000), zone("pch", std::nullopt)}, true, Change::none, "", 105},
        {104.9, true, false, {acpitz(70'000)}, true, Change::none, "", 105},
        {105,
         true,
         false,
         {acpitz(70'000)},
         false,
         Change::cooledDown,
         "cooled down",
         std::nullopt},
        {106, true, true, {acpitz(93'000)}, false, Change::none, "", 136}}},
      {"the lid opened lets go at once, however hot",
       {{0, true, true, {acpitz(99'000)}, false, Change::none, "", 30},
        {30,
         true,
         true,
         {acpitz(99'000)},
         true,
         Change::tripped,
         "too hot (acpitz 99 °C, its hot point 95 °C)",
         std::nullopt},
        {31, false, false, {}, false, Change::lidOpened, "the lid was opened", std::nullopt},
        {32, true, true, {acpitz(99'000)}, false, Change::none, "", 62}}},
      {"a zone's type escaped, its folder name when it has none",
       {{0,
         true,
         true,
         {zone("a\nb", 91'000), {"thermal_zone9", "", 91'000, std::nullopt}},
         false,
         Change::none,
         "",
         30},
        {30,
         true,
         true,
         {zone("a\nb", 91'000)},
         true,
         Change::tripped,
         "too hot (a\\nb 91 °C, no trip point, 90 °C)",
         std::nullopt}}},
  };
  for (const Case& c : cases) {
    // A new guard for each case, since it remembers spells and the hold from look to look; several
    // cases end while holding and would spoil the next one.
    HeatGuard guard(kHeatGuardTimes);
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      const HeatReport report =
          guard.observe(start + look.at, look.lidClosed, look.overrideOn, look.zones);
      // The table counts from the start, the report gives an instant; no deadline stays no
      // deadline.
      const std::optional<Instant> deadline =
          look.deadline ? std::optional(start + *look.deadline) : std::nullopt;
      EXPECT_EQ(report, (HeatReport{look.holds, look.change, look.reason, deadline}))
          << c.what << ", look " << i << ": " << report.reason;
      // The guard's own answer must agree with the report just returned, also between changes.
      EXPECT_EQ(guard.holds(), look.holds) << c.what << ", look " << i;
    }
  }
}

}  // namespace
}  // namespace tarnwick
