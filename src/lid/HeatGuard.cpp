// The heat guard's spells and its texts.
#include "lid/HeatGuard.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// Whole degrees, rounded down: the text never shows a zone hotter than it was read.
std::string degrees(std::int64_t milliCelsius) {
  // Floor, not integer division, which would round towards zero: -500 gives -1, not 0.
  return std::to_string(
             static_cast<long long>(std::floor(static_cast<double>(milliCelsius) / 1000.0))) +
         " °C";
}

std::string tooHot(const ThermalZone& zone) {
  std::string text = "too hot (" + escapeLogText(zone.type.empty() ? zone.name : zone.type) + " " +
                     degrees(zone.milliCelsius.value_or(0)) + ", ";
  // The point shown is the trip point itself, while heatLimit lies a margin below it, so the
  // temperature in the text can be lower than the point beside it.
  if (zone.trip)
    text += "its " + std::string(tripKindName(zone.trip->kind)) + " point " +
            degrees(zone.trip->milliCelsius);
  else
    text += "no trip point, " + degrees(kHeatLimitWithoutTripPoint);
  return text + ")";
}

}  // namespace

std::int64_t heatLimit(const ThermalZone& zone) {
  return zone.trip ? zone.trip->milliCelsius - kHeatMarginBelowTripPoint
                   : kHeatLimitWithoutTripPoint;
}

// `holds_` picks the half that runs: while holding, only `coolSince_` is kept up to date;
// otherwise only the spells in `hotSince_`.
HeatReport HeatGuard::observe(Instant now, bool lidClosed, bool overrideOn,
                              std::span<const ThermalZone> zones) {
  HeatReport report;
  if (holds_) {
    if (!lidClosed) {
      holds_ = false;
      coolSince_.reset();
      return {.holds = false,
              .change = HeatReport::Change::lidOpened,
              .reason = "the lid was opened",
              .deadline = std::nullopt};
    }
    // A zone without a reading does not stand in the way of cooling, and an empty list counts as
    // cool. A zone between its limit less kCoolMargin and the limit keeps the hold, so small
    // swings around the limit do not switch back and forth.
    const bool cool = std::all_of(zones.begin(), zones.end(), [](const ThermalZone& zone) {
      return !zone.milliCelsius || *zone.milliCelsius <= heatLimit(zone) - kCoolMargin;
    });
    // One look that is not cool ends the cool spell; the next starts from zero. With no spell
    // running there is no deadline to wake for.
    if (!cool) {
      coolSince_.reset();
      return {.holds = true, .change = HeatReport::Change::none, .reason = {}, .deadline = {}};
    }
    if (!coolSince_) coolSince_ = now;
    if (secondsBetween(now, *coolSince_) >= times_.coolFor) {
      holds_ = false;
      coolSince_.reset();
      return {.holds = false,
              .change = HeatReport::Change::cooledDown,
              .reason = "cooled down",
              .deadline = std::nullopt};
    }
    // The end of the cool spell: cool since 100 with a `coolFor` of 30 gives 130. Daemon::step
    // shortens its pause to meet it.
    return {.holds = true,
            .change = HeatReport::Change::none,
            .reason = {},
            .deadline = *coolSince_ + times_.coolFor};
  }

  // Heat counts towards a trip only while the lid is closed and the override on; a look without
  // both forgets the spells.
  if (!lidClosed || !overrideOn) {
    hotSince_.clear();
    return report;
  }
  // Each zone hot now keeps the start of its spell from the last look, or starts one now.
  std::vector<std::pair<std::string, Instant>> hot;
  for (const ThermalZone& zone : zones) {
    if (!zone.milliCelsius || *zone.milliCelsius < heatLimit(zone)) continue;
    const auto earlier =
        std::find_if(hotSince_.begin(), hotSince_.end(),
                     [&zone](const auto& spell) { return spell.first == zone.name; });
    const Instant since = earlier == hotSince_.end() ? now : earlier->second;
    // The first zone in list order whose spell is long enough trips the guard and gives the
    // reason; later zones are not looked at.
    if (secondsBetween(now, since) >= times_.hotFor) {
      holds_ = true;
      hotSince_.clear();
      return {.holds = true,
              .change = HeatReport::Change::tripped,
              .reason = tooHot(zone),
              .deadline = std::nullopt};
    }
    hot.emplace_back(zone.name, since);
    const Instant end = since + times_.hotFor;
    // The earliest end among the running spells, so the next look comes when the first zone could
    // trip.
    if (!report.deadline || end < *report.deadline) report.deadline = end;
  }
  // Replacing the whole list drops the zones that were not hot in this look.
  hotSince_ = std::move(hot);
  return report;
}

}  // namespace tarnwick
