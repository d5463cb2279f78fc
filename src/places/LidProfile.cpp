// Choosing a platform profile and the settings it gives.
#include "places/LidProfile.hpp"

namespace tarnwick {

// Chooses between the two constant profiles, at compile time for the platform or at run time by
// exact name, and copies the chosen one into fresh settings.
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
  // The two user directories stay empty here; shippedSettings fills them afterwards.
  return LidSettings{
      .profile = profile,
      .powerSupplyDirectory = "/sys/class/power_supply",
      .thermalZoneDirectory = "/sys/class/thermal",
      .homeDirectory = {},
      .runtimeDirectory = {},
      .pollInterval = 5,
  };
}

}  // namespace tarnwick
