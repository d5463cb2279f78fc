// Choosing a platform profile and the settings it gives.
#include "places/LidProfile.hpp"

namespace tarnwick {

const LidProfile& targetProfile() {
#ifdef __APPLE__
  return kMacosProfile;
#else
  return kLinuxProfile;
#endif
}

const LidProfile* profileNamed(std::string_view name) {
  for (const LidProfile* profile : {&kMacosProfile, &kLinuxProfile})
    if (profile->name == name) return profile;
  return nullptr;
}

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

}  // namespace tarnwick
