// Opening names inside a folder someone else controls without ever following a link or entering
// another file system, and looking at an opened object without asking its file system for fresh
// attributes. Neither can be stalled by a mount below the folder that never answers.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// `name` (one or more components) opened relative to the open folder `folder` with `flags`
/// (O_CLOEXEC added): a symbolic link at any step, a step out of the folder or onto another mount
/// refuses the open (openat2 with RESOLVE_NO_SYMLINKS, RESOLVE_BENEATH and RESOLVE_NO_XDEV). An
/// invalid descriptor on any failure, with errno set.
/// Where the kernel or a sandbox's system call filter lacks openat2, the same rules are kept by
/// openBeneathStepByStep.
UniqueFd openBeneath(int folder, const std::string& name, int flags);

/// The same open without openat2: each component is opened as a place only (O_PATH, which asks no
/// file system to open anything), refused when it is a link or on another mount than `folder`, and
/// the last one is reopened through its own descriptor, so no name is looked up twice.
UniqueFd openBeneathStepByStep(int folder, const std::string& name, int flags);

/// The owner and mode of an opened object as the kernel holds them.
struct HeldAttributes {
  uid_t owner;
  mode_t mode;
};

/// The attributes of what `fd` refers to, without asking its file system to refresh them (statx
/// with AT_STATX_DONT_SYNC); the error of the call when it fails.
Result<HeldAttributes> readHeldAttributes(int fd);

/// readHeldAttributes without the error: nothing when the call fails. Kept for the runtime copies'
/// reader until it takes the Result.
std::optional<HeldAttributes> heldAttributes(int fd);

/// Whether something is at `name` in the open folder `folder`: the name itself, never a link's
/// target, looked at the same way as readHeldAttributes.
bool entryPresent(int folder, const std::string& name);

}  // namespace tarnwick
