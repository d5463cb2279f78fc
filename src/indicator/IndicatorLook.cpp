// The tray's look of a state.
#include "indicator/IndicatorLook.hpp"

#include <algorithm>
#include <utility>

#include "companion/client/CompanionTexts.hpp"

namespace tarnwick {

std::string_view iconName(IndicatorIcon icon) {
  switch (icon) {
    case IndicatorIcon::off:
      return "tarnwick-indicator-off";
    case IndicatorIcon::awake:
      return "tarnwick-indicator-awake";
    case IndicatorIcon::lidClosed:
      return "tarnwick-indicator-lid-closed";
    case IndicatorIcon::trigger:
      return "tarnwick-indicator-trigger";
  }
  return "tarnwick-indicator-off";
}

namespace {

IndicatorIcon iconOf(const CompanionState& state) {
  if (!state.keepingAwake) return IndicatorIcon::off;
  if (state.reason == AwakeDecision::Reason::trigger) return IndicatorIcon::trigger;
  if (state.lidLeaseHeld) return IndicatorIcon::lidClosed;
  return IndicatorIcon::awake;
}

}  // namespace

IndicatorLook lookOf(const std::optional<CompanionState>& state, std::optional<Instant> now) {
  if (!state) {
    const std::string line(kServiceUnreachableLine);
    return {IndicatorIcon::off, line, line, false};
  }
  CompanionState at = *state;
  if (now) at.now = *now;
  std::string line = describeState(at);
  line.erase(std::min(line.find('\n'), line.size()));
  const bool timeLeft = at.keepingAwake && at.reason == AwakeDecision::Reason::manual &&
                        at.session && at.session->ending.deadline(at.session->startedAt);
  // The tray renders its tooltip as markup; the line quotes names as written.
  std::string toolTip = escapedMarkup(line);
  return {iconOf(at), std::move(line), std::move(toolTip), timeLeft};
}

}  // namespace tarnwick
