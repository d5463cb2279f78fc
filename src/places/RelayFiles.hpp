// The relay agent's files as both programs name them: where the companion app keeps its lease
// file, the kind of folder the relayed copy lies in, and the copy's name in a shared directory.
#pragma once

#include <sys/types.h>

#include <string>

namespace tarnwick {

/// Where the companion app keeps its lease file.
struct LeaseSource {
  enum class Kind {
    /// `path` is a folder of group containers, searched as groupContainerLease
    /// (relay/RelayAgent.hpp) says.
    groupContainers,
    /// `path` is the lease file itself.
    file,
  };
  Kind kind;
  std::string path;
};

/// Which folder the copy lies in.
enum class CopyFolder {
  /// A folder the installation made, shared by the users; the writer only takes its own names.
  shared,
  /// The user's own folder, made when missing and refused unless private
  /// (platform/fd/PrivateFolder.hpp).
  privateToUser,
};

/// The relayed copy's path in a shared directory: the directory, "/", the user id in decimal,
/// ".json".
std::string relayedCopyPath(const std::string& relayDirectory, uid_t uid);

}  // namespace tarnwick
