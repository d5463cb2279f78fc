// The machine's state as a whole, and the login name the removable-media folders are named by.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/MachineState.hpp"

namespace tarnwick {

// Gathers the chosen parts of the machine's state, each from its own root, into one value that
// starts out empty. The user name matters to the mounted volumes alone, so the user database is
// asked only when that part is wanted and the roots carry no name.
MachineRoots linuxMachineRoots() {
  return {"/proc", "/sys/class/drm", "/proc/self/mountinfo", {}};
}

std::string userNameOf(uid_t user) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024, '\0');
  constexpr std::size_t kBufferLimit = 1 << 20;
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. From 1024 bytes the buffer doubles up to 1 MiB; if that
    // is still too small, the result is empty.
    if (error == ERANGE && buffer.size() < kBufferLimit) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr) return {};
    // `pw_name` points into `buffer`, so it is copied into the returned string before the buffer
    // goes.
    return found->pw_name;
  }
}

MachineState readMachineState(const MachineRoots& roots, uid_t user) {
  return readMachineState(roots, user, MachineParts{});
}

MachineState readMachineState(const MachineRoots& roots, uid_t user, MachineParts parts) {
  MachineState state;
  if (parts.runningApplications)
    state.runningApplications = readRunningApplications(roots.proc, user);
  if (parts.externalDisplays) state.externalDisplayCount = countExternalDisplays(roots.drm);
  if (parts.mountedVolumes)
    state.mountedVolumeNames = readMountedVolumeNames(
        roots.mountInfo, roots.userName.empty() ? userNameOf(user) : roots.userName);
  return state;
}

}  // namespace tarnwick
