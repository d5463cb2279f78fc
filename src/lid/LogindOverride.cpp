// Taking and closing the override's inhibitor lock.
#include "lid/LogindOverride.hpp"

#include <malloc.h>

#include <memory>

namespace tarnwick {

ToolOutcome LogindOverride::set(bool disabled) {
  if (!disabled) {
    lock_.reset();
    return ToolOutcome::succeeded;
  }
  if (lock_) return ToolOutcome::succeeded;
  // This lock stays the backstop: it keeps the login manager from acting on the lid where it is
  // the one that acts (plain logind, GNOME), for desktops whose power manager the companion does
  // not know, and for leases no companion grants (the fixed lease file). Where the desktop's own
  // power manager acts on the lid, the companion sets its lid action to 'do nothing' for the
  // lease; the lock's sleep part then refuses any suspend it still asks for.
  Result<UniqueFd> lock = bus_.inhibit("sleep:handle-lid-switch", "Tarnwick Lid",
                                       "a closed-lid lease is held", "block");
  if (!lock) return ToolOutcome::failed;
  lock_ = std::move(*lock);
  // The call's messages are freed by now; the heap gives their pages back, so holding the lock
  // costs the daemon's memory nothing lasting.
  ::malloc_trim(0);
  return ToolOutcome::succeeded;
}

SwitchOverride logindOverride() {
  // Copying a std::function copies its callable; the shared pointer lets a switch-off through one
  // copy release the lock another took.
  return [held = std::make_shared<LogindOverride>()](bool disabled) { return held->set(disabled); };
}

}  // namespace tarnwick
