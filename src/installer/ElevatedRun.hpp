// Running a program as root through an elevation program (pkexec), which asks for an
// administrator's password first, and telling the program's own failures from the elevation's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd/Result.hpp"

// Marks a text for the Qt catalogues without Qt: lupdate reads the mark, and the installer window
// translates the text in the context "tarnwick::Installer" as it shows it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace tarnwick {

/// What a failed run reports: an error number and, when there is one, a message for the user.
struct ScriptError {
  int number = 0;
  std::optional<std::string> message;

  bool operator==(const ScriptError&) const = default;
};

/// The error number of a dismissed password prompt.
inline constexpr int kCancelledNumber = -128;
/// The error number when the elevation program could not be started.
inline constexpr int kNotStartedNumber = -1;
/// The error number when the run could not be followed to its end (no pipe for its standard
/// error, or no exit status to wait for).
inline constexpr int kUnfollowedNumber = 1;
/// The sentences that begin runElevated's own messages, in English.
inline constexpr std::string_view kNoPromptSentence =
    QT_TRANSLATE_NOOP("tarnwick::Installer", "Could not ask for an administrator password:");
inline constexpr std::string_view kNoRightsSentence =
    QT_TRANSLATE_NOOP("tarnwick::Installer", "Could not get administrator rights.");
/// The elevation program's exit status when the prompt was dismissed.
inline constexpr int kDismissedStatus = 126;
/// What the elevated program writes to standard error before anything else: a line that tells its
/// own output and exit status from those of the elevation program.
inline constexpr std::string_view kStartedMark = "\x1etarnwick: elevated\n";

/// What an elevated run gives: success, or the ScriptError it failed with.
using ElevatedResult = Result<void, ScriptError>;

/// Runs `<elevationProgram> arguments...` and waits for it. Success when it exits with 0. When the
/// mark came, the elevated program ran: its exit status (or 128 + the signal that ended it) and its
/// standard error after the mark, when it wrote any, as the message. When it did not, the
/// elevation program ended on its own: kCancelledNumber after a dismissed prompt
/// (kDismissedStatus), otherwise its status and a sentence followed by what it wrote.
/// kNotStartedNumber and a sentence when the elevation program could not be started,
/// kUnfollowedNumber without a message when the run could not be followed.
ElevatedResult runElevated(const std::filesystem::path& elevationProgram,
                           const std::vector<std::string>& arguments);

}  // namespace tarnwick
