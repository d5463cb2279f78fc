// The parts of the machine's state that triggers look at, read from the kernel's files on Linux:
// the user's running programs, the connected external displays and the mounted removable volumes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

/// Where the reader looks. The real places come from linuxMachineRoots(); tests point them into a
/// temporary tree.
struct MachineRoots {
  std::string proc;       // the process folder, "/proc"
  std::string drm;        // the display connectors, "/sys/class/drm"
  std::string mountInfo;  // the mount table, "/proc/self/mountinfo"
  /// The login name under which removable media are mounted for the user ("/media/<name>/…",
  /// "/run/media/<name>/…"). Empty: looked up from the uid on every read; a caller that reads
  /// often fills it once with userNameOf().
  std::string userName;
};

/// The real places on Linux, with the user name left to be looked up.
MachineRoots linuxMachineRoots();

/// The state at one instant.
struct MachineState {
  std::vector<std::string> runningApplications;  // sorted, unique
  std::int64_t externalDisplayCount = 0;
  std::vector<std::string> mountedVolumeNames;  // sorted, unique

  bool operator==(const MachineState&) const = default;
};

/// Which parts a read takes; the others stay empty (no display). The process folder is by far the
/// dearest part, a few system calls for each of the user's processes: a caller whose triggers name
/// no program skips it.
struct MachineParts {
  bool runningApplications = true;
  bool externalDisplays = true;
  bool mountedVolumes = true;
};

/// The most entries of the process folder looked at in one read; the rest are ignored.
inline constexpr std::size_t kMaximumProcessEntries = 32768;

/// Reads all three parts. What cannot be opened or read counts as nothing there: an empty list or
/// no display. Never throws for the machine's state.
MachineState readMachineState(const MachineRoots& roots, uid_t user);
MachineState readMachineState(const MachineRoots& roots, uid_t user, MachineParts parts);

/// The names of the programs `user` runs, sorted and without repeats: for each process whose
/// entry in `proc` that user owns, the base name of its first command-line argument; when the
/// command line is empty, or is one rewritten string with spaces in it, the process's own short
/// name ("comm"). Kernel threads and processes that end while being read are left out.
std::vector<std::string> readRunningApplications(const std::string& proc, uid_t user);

/// The number of connected display connectors in `drm` ("card<N>-<type>-<index>") that are not a
/// built-in panel (eDP, LVDS, DSI).
std::int64_t countExternalDisplays(const std::string& drm);

/// The names of the removable volumes in the mount table `mountInfo`, sorted and without repeats:
/// the last component of each mount point directly inside /media, /media/<userName> or
/// /run/media/<userName>.
std::vector<std::string> readMountedVolumeNames(const std::string& mountInfo,
                                                std::string_view userName);

/// The login name of `user`; empty when the user database has none.
std::string userNameOf(uid_t user);

}  // namespace tarnwick
