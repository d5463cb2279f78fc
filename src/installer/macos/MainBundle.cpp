// Finds the bundle around the running program.
#include "installer/macos/MainBundle.hpp"

#include <sys/stat.h>

namespace tarnwick {

MainBundle MainBundle::containing(const std::filesystem::path& executable) {
  const std::filesystem::path programs = executable.parent_path();
  const std::filesystem::path contents = programs.parent_path();
  if (programs.filename() != "MacOS" || contents.filename() != "Contents") return {programs, {}};

  MainBundle result{contents.parent_path(), {}};
  // Resources that cannot be looked at are as good as missing: the copy cannot be installed.
  const std::filesystem::path resources = contents / "Resources";
  struct stat status {};
  if (::stat(resources.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    result.resources = resources;
  }
  return result;
}

}  // namespace tarnwick
