// The administrator statement the installer makes, read and run as root through an elevation
// program (pkexec) that asks for an administrator's password first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "installer/ElevatedRun.hpp"

namespace tarnwick {

class AdministratorScript {
 public:
  static constexpr int cancelledNumber = kCancelledNumber;
  static constexpr int notStartedNumber = kNotStartedNumber;
  /// Written by the elevated shell before the command runs (kStartedMark).
  static constexpr std::string_view startedMark = kStartedMark;

  /// Reads exactly `do shell script "<literal>" with administrator privileges`, where the literal
  /// may escape only backslashes and double quotes; anything else cannot be prepared.
  static std::optional<AdministratorScript> prepare(std::string_view source,
                                                    std::filesystem::path elevationProgram);

  /// The shell command, unescaped.
  const std::string& command() const { return command_; }

  /// Runs `<elevation program> /bin/sh -c <script>` (runElevated), where the script writes
  /// startedMark to standard error and then runs the command: the command's own exit status and
  /// standard error tell its failures, the elevation program's its own.
  ElevatedResult execute() const;

 private:
  AdministratorScript(std::string command, std::filesystem::path elevationProgram)
      : command_(std::move(command)), elevationProgram_(std::move(elevationProgram)) {}

  std::string command_;
  std::filesystem::path elevationProgram_;
};

}  // namespace tarnwick
