// Companion states for the tests of what shows them: the idle state, from which a test changes
// what it needs.
#pragma once

#include "companion/client/CompanionWire.hpp"

namespace tarnwick::testing {

/// A session's policy as the default settings make it: the system and the display kept awake.
inline const AwakePolicy kSessionPolicy{AwakeMode::systemAndDisplay, false, false, false};

/// Nothing kept awake at `now`, the lid helper working, nothing held.
inline CompanionState idleState(Instant now) {
  return CompanionState{
      .now = now,
      .keepingAwake = false,
      .reason = AwakeDecision::Reason::idle,
      .policy = kSessionPolicy,
      .session = std::nullopt,
      .holdingTriggers = {},
      .triggersSuppressed = false,
      .lastEnding = std::nullopt,
      .inhibitors = {},
      .lidLeaseHeld = false,
      .helper = LidHelperStatus::working,
      .settingsProblem = std::nullopt,
      .desktop = {},
  };
}

}  // namespace tarnwick::testing
