// The relayed copy's name in a shared directory.
#include "places/RelayFiles.hpp"

namespace tarnwick {

std::string relayedCopyPath(const std::string& relayDirectory, uid_t uid) {
  return relayDirectory + "/" + std::to_string(uid) + ".json";
}

}  // namespace tarnwick
