// What the companion service takes from the machine, each service a function so that the shipped
// program passes the real system and tests pass stand-ins. No member has a default.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "companion/Inhibitors.hpp"
#include "companion/LidActions.hpp"
#include "companion/LidLeaseGrant.hpp"
#include "companion/SessionBusLink.hpp"
#include "core/awake/Calendar.hpp"
#include "core/awake/SystemSnapshot.hpp"
#include "core/base/Time.hpp"
#include "platform/fd/Result.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/machine/MachineState.hpp"

namespace tarnwick {

/// The machine now: power and the time, and of the running applications, external displays and
/// mounted volumes the parts asked for (the others stay empty).
using TakeSnapshot = std::function<SystemSnapshot(const MachineParts& parts)>;

/// The companion's files and services.
struct CompanionSetup {
  /// The settings file; missing means the defaults.
  std::string settingsPath;
  /// Where the manual session is kept across restarts.
  std::string sessionPath;
  /// Where the lid helper's last warning is kept for the login (in the runtime folder); empty
  /// keeps it in this process alone.
  std::string lidWarningPath;
  TakeSnapshot snapshot;
  /// The user's calendar, for the triggers' time windows.
  Calendar calendar;
  TakeInhibitor takeInhibitor;
  /// The session bus, for the desktop's own inhibitors.
  ConnectDesktop connectDesktop;
  GrantLease grantLease;
  RevokeLease revokeLease;
  ReadHelperFacts helperFacts;
  /// The desktop's lid settings and the lid's state, for the length of a lid lease.
  LidActionServices lidActions;
  WriteLog log;
  /// How often a lid lease is renewed.
  Seconds heartbeatInterval;
};

}  // namespace tarnwick
