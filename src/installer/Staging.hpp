// The staging directory of one install or removal: the script, the helper and a copy of the bundle.
#pragma once

#include <filesystem>

#include "installer/MainBundle.hpp"

namespace tarnwick {

struct Staging {
  std::filesystem::path directory;
  std::filesystem::path script;
  std::filesystem::path binary;
  std::filesystem::path app;

  bool operator==(const Staging&) const = default;
};

/// Copies the install script, the helper program and the whole bundle into a fresh directory
/// "TarnwickLid-<UUID>" under `temporaryDirectory`. Throws InstallerError; what was already
/// staged when a step fails stays in place.
Staging stage(const MainBundle& bundle, const std::filesystem::path& temporaryDirectory);

}  // namespace tarnwick
