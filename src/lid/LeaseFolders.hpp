// The folders whose changes can change the daemon's lease, and the relay agent's fallback source.
#pragma once

#include <set>
#include <string>

#include "places/LidSettings.hpp"
#include "places/RelayFiles.hpp"

namespace tarnwick {

/// The folder holding `path` ("/" right below the root; the path itself without a slash).
std::string folderOf(const std::string& path);

/// The folders where a lease candidate can appear, change or go: the fixed lease file's folder,
/// then the shared relay directory in that layout.
std::set<std::string> leaseFolders(const LeasePaths& paths);

/// The folders where the app's lease file can appear, change or go: the lease file's folder, or
/// the group containers folder and the folder of the lease file found in it.
std::set<std::string> sourceFolders(const LeaseSource& source);

}  // namespace tarnwick
