// Looking at an opened object, or at a name in an opened folder, without asking its file system for
// fresh attributes: a mount there that never answers cannot stall the look.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/fd/Result.hpp"

namespace tarnwick {

/// The owner and mode of an opened object as the kernel holds them.
struct HeldAttributes {
  uid_t owner;
  mode_t mode;
};

/// The attributes of what `fd` refers to, without asking its file system to refresh them (statx
/// with AT_STATX_DONT_SYNC); the error of the call when it fails.
Result<HeldAttributes> readHeldAttributes(int fd);

/// Whether something is at `name` in the open folder `folder`: the name itself, never a link's
/// target, looked at the same way as readHeldAttributes.
bool entryPresent(int folder, const std::string& name);

}  // namespace tarnwick
