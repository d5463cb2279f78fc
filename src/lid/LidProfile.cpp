// Choosing a profile and turning its values into the places of one user.
#include "lid/LidProfile.hpp"

#include "relay/Relay.hpp"

namespace tarnwick {
namespace {

// `base` and `name` joined by one slash (an empty base gives "/name").
std::string below(const std::string& base, std::string_view name) {
  std::string path = base;
  // A slash already ending the base is kept, not doubled: "/a" and "/a/" both give "/a/b" for "b".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

const LidProfile& targetProfile() {
#ifdef __APPLE__
  return kMacosProfile;
#else
  return kLinuxProfile;
#endif
}

// The match is exact, case included; an unknown name gives null, which the caller must check for.
const LidProfile* profileNamed(std::string_view name) {
  for (const LidProfile* profile : {&kMacosProfile, &kLinuxProfile})
    if (profile->name == name) return profile;
  return nullptr;
}

// Both user directories stay empty for the caller to fill in before relayPlaces: with an empty
// home, userFilePath puts fallback folders directly under "/".
LidSettings settingsFor(const LidProfile& profile) {
  return LidSettings{
      .leases = profile.leases,
      .texts = profile.texts,
      .usersDirectory = profile.usersDirectory,
      .tool = profile.tool,
      .overrideBackend = profile.overrideBackend,
      .powerSupplyDirectory = "/sys/class/power_supply",
      .homeDirectory = {},
      .runtimeDirectory = {},
      .relayLog = profile.relayLog,
      .containerLease = profile.containerLease,
      .pollInterval = 5,
  };
}

// An absolute name is used alone. Otherwise home "/home/a", fallback ".config" and name "x.json"
// give "/home/a/.config/x.json", unless the variable supplies another base.
std::string userFilePath(const UserFile& file, const std::string& home,
                         const Environment& environment) {
  if (file.name.starts_with('/')) return file.name;
  std::string base;
  if (!file.variable.empty()) {
    const char* value = environment(file.variable.c_str());
    // A relative or empty value counts as unset, so it cannot tie the path to the working
    // directory.
    if (value && value[0] == '/') base = value;
  }
  if (base.empty()) base = below(home, file.fallback);
  // Without a name the folder itself is meant; joining would add a trailing slash.
  if (file.name.empty()) return base;
  return below(base, file.name);
}

RelayPlaces relayPlaces(const LidSettings& settings, uid_t uid, const Environment& environment) {
  RelayPlaces places{
      .copy = relayedCopyPath(settings.leases.relayDirectory, uid),
      .copyFolder = CopyFolder::shared,
      .leaseFile = {.kind = settings.containerLease.kind,
                    .path = userFilePath(settings.containerLease.place, settings.homeDirectory,
                                         environment)},
      .log = userFilePath(settings.relayLog, settings.homeDirectory, environment),
  };
  if (settings.leases.copies == CopyLayout::runtimeFolders) {
    // The session's own directory wins; otherwise uid 1000 under a root of "/run/user" gives
    // "/run/user/1000".
    const std::string runtime = settings.runtimeDirectory.empty()
                                    ? below(settings.leases.runtimeRoot, std::to_string(uid))
                                    : settings.runtimeDirectory;
    places.copy = below(below(runtime, kRuntimeCopyFolder), kRuntimeCopyName);
    // Path and folder kind change together, replacing the shared-directory values set above.
    places.copyFolder = CopyFolder::privateToUser;
  }
  return places;
}

}  // namespace tarnwick
