// The administrator statement the installer makes, read and run as root through an elevation
// program (pkexec) that asks for an administrator's password first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// What a failed run reports: an error number and, when there is one, a message for the user.
struct ScriptError {
  int number = 0;
  std::optional<std::string> message;

  bool operator==(const ScriptError&) const = default;
};

class AdministratorScript {
 public:
  /// The error number of a dismissed password prompt.
  static constexpr int cancelledNumber = -128;
  /// The error number when the elevation program could not be started.
  static constexpr int notStartedNumber = -1;
  /// The elevation program's exit status when the prompt was dismissed.
  static constexpr int dismissedStatus = 126;
  /// What the elevated shell writes to standard error before the command runs: a line that tells
  /// the command's own output and exit status from those of the elevation program.
  static constexpr std::string_view startedMark = "\x1etarnwick: elevated\n";

  /// Reads exactly `do shell script "<literal>" with administrator privileges`, where the literal
  /// may escape only backslashes and double quotes; anything else cannot be prepared.
  static std::optional<AdministratorScript> prepare(std::string_view source,
                                                    std::filesystem::path elevationProgram);

  /// The shell command, unescaped.
  const std::string& command() const { return command_; }

  /// Runs `<elevation program> /bin/sh -c <script>`, where the script writes startedMark to
  /// standard error and then runs the command, and waits for it. Nothing on success. When the
  /// mark came, the command ran: its exit status (or 128 + the signal that ended it) and its
  /// standard error, when it wrote any, as the message. When it did not, the elevation program
  /// ended on its own: cancelledNumber after a dismissed prompt (dismissedStatus), otherwise its
  /// status and a sentence followed by what it wrote. notStartedNumber and a sentence when the
  /// elevation program could not be started.
  std::optional<ScriptError> execute() const;

 private:
  AdministratorScript(std::string command, std::filesystem::path elevationProgram)
      : command_(std::move(command)), elevationProgram_(std::move(elevationProgram)) {}

  std::string command_;
  std::filesystem::path elevationProgram_;
};

}  // namespace tarnwick
