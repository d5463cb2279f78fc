// Which notices a step of the companion makes: a pure function of the state before and after it.
#pragma once

#include <optional>
#include <vector>

#include "companion/client/CompanionTexts.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/AwakeDecision.hpp"
#include "core/awake/SystemSnapshot.hpp"

namespace tarnwick {

/// What a step knows besides its states that decides its notices.
struct StepFacts {
  /// Why the step ended the session by itself, when it did ("expired", "stoppedByBattery").
  std::optional<AwakeDecision::Reason> ended = std::nullopt;
  /// The step followed a command that changes the session: the person saw what it did.
  bool byCommand = false;
  /// The helper's failure in the state after the step was not told yet in this login.
  bool lidOptionUntold = false;
};

/// What the step from `before` (nothing at the first step) to `after` at `snapshot` did by
/// itself, as notices in the order told: a session that ended there, a trigger's keeping awake
/// that began or ended (by a trigger letting go or the battery rule in `rule`, never by a
/// command), a lid option that cannot act on its lease.
std::vector<Notice> stepNotices(const std::optional<CompanionState>& before,
                                const CompanionState& after, const StepFacts& facts,
                                const SystemSnapshot& snapshot, const BatteryRule& rule);

}  // namespace tarnwick
