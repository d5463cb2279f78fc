// The application bundle the installer runs from: "<name>.app/Contents/MacOS/<program>".
#pragma once

#include <filesystem>
#include <optional>

namespace tarnwick {

struct MainBundle {
  /// The bundle directory, or the program's own directory when it does not run from a bundle.
  std::filesystem::path bundle;
  /// "Contents/Resources" of the bundle, when that is a directory.
  std::optional<std::filesystem::path> resources;

  /// The bundle that holds the program at `executable`.
  static MainBundle containing(const std::filesystem::path& executable);

  bool operator==(const MainBundle&) const = default;
};

}  // namespace tarnwick
