// The staging directory of one install or removal: the script, the helper and a copy of the bundle.
#pragma once

#include <filesystem>

#include "platform/fd/Result.hpp"

namespace tarnwick {

struct Staging {
  std::filesystem::path directory;
  std::filesystem::path script;
  std::filesystem::path binary;
  std::filesystem::path app;

  bool operator==(const Staging&) const = default;
};

/// Copies the install script and the helper program from `resources`, and the whole `bundle`, into
/// a fresh directory "TarnwickLid-<UUID>" under `temporaryDirectory`. A failed step is reported as
/// what it did and where (context "copy “/path”"); what was already staged stays in place.
Result<Staging> stage(const std::filesystem::path& bundle, const std::filesystem::path& resources,
                      const std::filesystem::path& temporaryDirectory);

/// Removes the staging directory and everything in it.
Result<void> unstage(const Staging& staging);

}  // namespace tarnwick
