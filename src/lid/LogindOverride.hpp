// The sleep override as an inhibitor lock of the login manager, held by the daemon's process.
#pragma once

#include "lid/LidSetup.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/logind/InhibitorLock.hpp"

namespace tarnwick {

/// Holds the override's lock: a block-mode lock on sleep and the lid switch's handling. The lock is
/// a descriptor of this process, so the kernel releases it however the process ends; an override
/// never outlives its daemon, and switching off where none is held has nothing to do. Every lock is
/// asked for over one bus connection.
class LogindOverride {
 public:
  /// On: takes the lock unless it is held; off: closes it. Succeeded when the override is as asked
  /// afterwards, failed when the lock could not be taken (no bus, no manager, a refusal).
  ToolOutcome set(bool disabled);
  bool held() const { return static_cast<bool>(lock_); }

 private:
  LoginManagerBus bus_;
  UniqueFd lock_;
};

/// A switch over one LogindOverride, shared by every copy of the switch.
SwitchOverride logindOverride();

}  // namespace tarnwick
