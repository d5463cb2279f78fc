// The administrator statement the installer makes, read and run as root through an elevation
// program (pkexec) that asks for an administrator's password first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// What a failed run reports: an error number and, when there is one, a message.
struct ScriptError {
  int number = 0;
  std::optional<std::string> message;

  bool operator==(const ScriptError&) const = default;
};

class AdministratorScript {
 public:
  /// The error number of a dismissed password prompt.
  static constexpr int cancelledNumber = -128;
  /// The elevation program's exit status when the prompt was dismissed.
  static constexpr int dismissedStatus = 126;

  /// Reads exactly `do shell script "<literal>" with administrator privileges`, where the literal
  /// may escape only backslashes and double quotes; anything else cannot be prepared.
  static std::optional<AdministratorScript> prepare(std::string_view source,
                                                    std::filesystem::path elevationProgram);

  /// The shell command, unescaped.
  const std::string& command() const { return command_; }

  /// Runs `<elevation program> /bin/sh -c <command>` and waits for it. Nothing on success;
  /// cancelledNumber when the prompt was dismissed; otherwise the exit status and the command's
  /// standard error, when it wrote any, as the message.
  std::optional<ScriptError> execute() const;

 private:
  AdministratorScript(std::string command, std::filesystem::path elevationProgram)
      : command_(std::move(command)), elevationProgram_(std::move(elevationProgram)) {}

  std::string command_;
  std::filesystem::path elevationProgram_;
};

}  // namespace tarnwick
