// The places of one user: XDG base folders, the user database and the relay agent's files.
#include "places/UserPlaces.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnwick {
namespace {

// `base` and `name` joined by one slash (an empty base gives "/name").
std::string below(const std::string& base, std::string_view name) {
  std::string path = base;
  // "/home/ann" and "/home/ann/" therefore give the same path.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

const char* processEnvironment(const char* variable) {
  return std::getenv(variable);
}

std::string userFilePath(const UserFile& file, const std::string& home,
                         const Environment& environment) {
  // Checked first, so an absolute name bypasses both the variable and the home.
  if (file.name.starts_with('/')) return file.name;
  std::string base;
  if (!file.variable.empty()) {
    const char* value = environment(file.variable.c_str());
    if (value && value[0] == '/') base = value;
  }
  // With XDG_STATE_HOME unset and home "/home/ann", the Linux relay log becomes
  // "/home/ann/.local/state/tarnwick/relay.log".
  if (base.empty()) base = below(home, file.fallback);
  // An empty name means the folder itself, as for the Mac's group containers; joining would leave
  // a trailing slash.
  if (file.name.empty()) return base;
  return below(base, file.name);
}

RelayPlaces relayPlaces(const LidSettings& settings, uid_t uid, const Environment& environment) {
  // Starts from the shared-directory layout; any other layout must replace copy and copyFolder
  // below, since an empty relayDirectory gives just "/1000.json" for uid 1000.
  RelayPlaces places{
      .copy = relayedCopyPath(settings.profile.leases.relayDirectory, uid),
      .copyFolder = CopyFolder::shared,
      .leaseFile = {.kind = settings.profile.containerLease.kind,
                    .path = userFilePath(settings.profile.containerLease.place,
                                         settings.homeDirectory, environment)},
      .log = userFilePath(settings.profile.relayLog, settings.homeDirectory, environment),
      .handoverSocket = {},
  };
  if (settings.profile.leases.copies == CopyLayout::handedOver)
    places.handoverSocket = settings.profile.leases.handoverSocket;
  if (settings.profile.leases.copies != CopyLayout::sharedDirectory) {
    // Without a session runtime directory, uid 1000 on Linux gets "/run/user/1000", so the copy is
    // "/run/user/1000/tarnwick/lease.json".
    const std::string runtime =
        settings.runtimeDirectory.empty()
            ? below(settings.profile.leases.runtimeRoot, std::to_string(uid))
            : settings.runtimeDirectory;
    places.copy = below(below(runtime, kRuntimeCopyFolder), kRuntimeCopyName);
    places.copyFolder = CopyFolder::privateToUser;
  }
  return places;
}

LidSettings shippedSettings(const LidProfile& profile) {
  LidSettings settings = settingsFor(profile);
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are tested.
  // An entry too big for the buffer is an error and falls back to HOME. The strings of entry lie
  // in buffer, so the home is copied out before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir)
    settings.homeDirectory = found->pw_dir;
  else if (const char* home = std::getenv("HOME"))
    settings.homeDirectory = home;
  // When unset, the directory stays empty, which sends relayPlaces to the runtime root.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) settings.runtimeDirectory = runtime;
  return settings;
}

}  // namespace tarnwick
