// What the companion says to a person: the state at a glance.
#pragma once

#include <string>

#include "companion/CompanionWire.hpp"

namespace tarnwick {

/// How a person reads the state at a glance: two lines, each ending in a line feed. Times of day
/// are in the local time zone (TZ, else the system's).
std::string describeState(const CompanionState& state);

/// The state as one JSON object for scripts, its values raw: "awake", "reason", "policy",
/// "endsAt" (RFC 3339, UTC) and "secondsLeft" while a session with an end keeps awake (null
/// otherwise), "triggers" (those that hold), "triggersSuppressed", "inhibitors" (the kinds held),
/// "lidLeaseGranted", "helper", "lastEnding" and "settingsProblem" (null when none).
Json describeStateAsJson(const CompanionState& state);

/// How long a session with `ending` started at `now` keeps awake: "with no end", "for 30 min",
/// "until 17:30".
std::string describeEnding(const SessionEnding& ending, Instant now);

}  // namespace tarnwick
