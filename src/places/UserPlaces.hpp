// The places of one user that both programs know: the files below the home and the XDG base
// folders, and where the user's relay agent keeps its copy, log and source.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "places/LidProfile.hpp"
#include "places/LidSettings.hpp"
#include "places/RelayFiles.hpp"

namespace tarnwick {

/// Looks up an environment variable: its value, or null when it is not set.
using Environment = std::function<const char*(const char* variable)>;

/// The process's own environment.
const char* processEnvironment(const char* variable);

/// The path of `file` for the user whose home is `home`: an absolute name as it is; else the name
/// below the folder the variable names when that is an absolute path (the XDG rule: an unset,
/// empty or relative value is ignored), else below the fallback in the home.
std::string userFilePath(const UserFile& file, const std::string& home,
                         const Environment& environment);

/// The relay agent's files.
struct RelayPlaces {
  /// The user's relayed copy of the lease.
  std::string copy;
  /// The kind of folder the copy lies in.
  CopyFolder copyFolder;
  /// Where the app keeps its lease file.
  LeaseSource leaseFile;
  /// The agent's log.
  std::string log;
  /// The daemon's socket the agent hands its lease to (the handed-over layout); empty otherwise.
  std::string handoverSocket;
};

/// Where the relay agent of user `uid` puts its copy, logs and finds the app's lease, as
/// `settings` say. In the runtime-folder layout the copy is in the runtime directory, or without
/// one in the runtime root's folder of `uid`, where the daemon looks; in the handed-over layout it
/// lies there too, and the lease goes to the daemon's handover socket besides.
RelayPlaces relayPlaces(const LidSettings& settings, uid_t uid, const Environment& environment);

/// The shipped program's settings: the profile's values, with the current user's home directory
/// (from the user database, else HOME) and runtime directory (XDG_RUNTIME_DIR).
LidSettings shippedSettings(const LidProfile& profile = targetProfile());

}  // namespace tarnwick
