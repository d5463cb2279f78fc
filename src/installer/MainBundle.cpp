// Finds the bundle around the running program.
#include "installer/MainBundle.hpp"

#include <system_error>

namespace tarnwick {

// Steps up from the executable's path by name: /A/X.app/Contents/MacOS/run gives the bundle
// /A/X.app, with resources set only when Contents/Resources is a directory.
MainBundle MainBundle::containing(const std::filesystem::path& executable) {
  const std::filesystem::path programs = executable.parent_path();
  const std::filesystem::path contents = programs.parent_path();
  // Any other layout yields the program's own directory without resources, which stage() refuses.
  if (programs.filename() != "MacOS" || contents.filename() != "Contents") return {programs, {}};

  MainBundle result{contents.parent_path(), {}};
  std::error_code error;
  if (std::filesystem::is_directory(contents / "Resources", error)) {
    result.resources = contents / "Resources";
  }
  return result;
}

}  // namespace tarnwick
