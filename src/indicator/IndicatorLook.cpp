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
    case IndicatorIcon::notRunning:
      return "tarnwick-indicator-not-running";
  }
  return "tarnwick-indicator-off";
}

namespace {

IndicatorIcon iconOf(const CompanionState& state) {
  if (!state.keepingAwake) return IndicatorIcon::off;
  if (state.reason == AwakeDecision::Reason::trigger) return IndicatorIcon::trigger;
  // A lease the helper does not act on keeps nothing awake with the lid closed.
  if (state.lidLeaseHeld && state.helper == LidHelperStatus::working)
    return IndicatorIcon::lidClosed;
  return IndicatorIcon::awake;
}

// Whole sentences, so that each reads as one text in the catalogues.
std::string lidLabelOf(LidHelperStatus helper) {
  switch (helper.value()) {
    case LidHelperStatus::missing:
      return QT_TRANSLATE_NOOP("tarnwick::IndicatorLook",
                               "Also with the lid closed — the lid helper is not installed");
    case LidHelperStatus::installedButNotRelaying:
      return QT_TRANSLATE_NOOP("tarnwick::IndicatorLook",
                               "Also with the lid closed — the lid helper does not get the lease");
    case LidHelperStatus::working:
      break;
  }
  return std::string(kLidLabel);
}

// The title, the state's line and, while the lid lease is in force, who acts on the lid.
std::string toolTipOf(std::string_view line, std::string lid = {}) {
  if (lid.ends_with('\n')) lid.pop_back();
  std::string text = std::string(kIndicatorTitle) + "\n" + escapedMarkup(std::string(line));
  return lid.empty() ? text : text + "\n" + escapedMarkup(lid);
}

}  // namespace

IndicatorLook lookOf(const std::optional<CompanionState>& state, std::optional<Instant> now) {
  if (!state) {
    const std::string line(kServiceNotRunningLine);
    return {IndicatorIcon::notRunning, line, toolTipOf(line), false, false,
            std::string(kLidLabel),    false};
  }
  CompanionState at = *state;
  if (now) at.now = *now;
  std::string line = describeState(at);
  line.erase(std::min(line.find('\n'), line.size()));
  const bool timeLeft = at.keepingAwake && at.reason == AwakeDecision::Reason::manual &&
                        at.session && at.session->ending.deadline(at.session->startedAt);
  // The tray renders its tooltip as markup; the line quotes names as written.
  std::string toolTip = toolTipOf(line, describeLidHandling(at));
  return {iconOf(at),
          std::move(line),
          std::move(toolTip),
          timeLeft,
          true,
          lidLabelOf(at.helper),
          at.helper == LidHelperStatus::working};
}

}  // namespace tarnwick
