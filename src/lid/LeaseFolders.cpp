// Listing the folders worth watching for lease changes.
#include "lid/LeaseFolders.hpp"

#include "relay/RelayAgent.hpp"

namespace tarnwick {

// Works out which folders to watch for lease changes by cutting file paths at their last slash,
// and returns them as sets, so a folder reached twice is listed once.
std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::set<std::string> leaseFolders(const LeasePaths& paths) {
  std::set<std::string> folders{folderOf(paths.leaseFile)};
  if (paths.copies == CopyLayout::sharedDirectory) folders.insert(paths.relayDirectory);
  return folders;
}

std::set<std::string> sourceFolders(const LeaseSource& source) {
  if (source.kind == LeaseSource::Kind::file) return {folderOf(source.path)};
  std::set<std::string> folders{source.path};
  // The containers folder stays in the set when no lease file is found in it.
  if (const std::optional<std::string> found = groupContainerLease(source.path))
    folders.insert(folderOf(*found));
  return folders;
}

}  // namespace tarnwick
