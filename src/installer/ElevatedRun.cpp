// Running a program as root through the elevation program.
#include "installer/ElevatedRun.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LogText.hpp"
#include "platform/process/Spawn.hpp"

namespace tarnwick {
namespace {

/// The most of the command's standard error that is kept; the rest is read and dropped.
constexpr std::size_t messageLimit = std::size_t{16} * 1024;

/// Reads `fd` to its end, keeping at most messageLimit bytes.
std::string readAll(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    const auto room = messageLimit - text.size();
    text.append(buffer.data(), std::min(static_cast<std::size_t>(count), room));
  }
}

/// The text without its trailing blanks, or nothing when only blanks remain.
std::optional<std::string> messageFrom(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return std::nullopt;
  text.erase(end + 1);
  return text;
}

/// The text on one line: each run of blanks and line breaks becomes one space.
std::string oneLine(std::string_view text) {
  std::string line;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !line.empty()) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

/// `sentence`, then what the elevation program said, when it said anything.
std::string elevationMessage(std::string_view sentence, std::string_view said) {
  const std::string detail = oneLine(said);
  return detail.empty() ? std::string(sentence) : std::string(sentence) + " " + detail;
}

}  // namespace

ElevatedResult runElevated(const std::filesystem::path& elevationProgram,
                           const std::vector<std::string>& arguments) {
  const ScriptError unfollowed{kUnfollowedNumber, std::nullopt};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return unfollowed;
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);

  const std::string program = elevationProgram.string();
  const Result<pid_t> pid = spawnProcess(program, arguments, SpawnIo{.error = writing.get()});
  writing.reset();
  if (!pid) {
    const std::error_code& code = pid.error().code;
    const std::string reason = code == std::errc::no_such_file_or_directory
                                   ? program + " is missing."
                                   : failureLine(program, code.message()) + ".";
    return ScriptError{kNotStartedNumber, std::string(kNoPromptSentence) + " " + reason};
  }

  std::string errorText = readAll(reading.get());
  const Result<int> waited = waitForExit(*pid);
  if (!waited) return unfollowed;
  const int status = *waited;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  const int number = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  const auto mark = errorText.find(kStartedMark);
  if (mark != std::string::npos) {
    return ScriptError{number, messageFrom(errorText.substr(mark + kStartedMark.size()))};
  }
  if (number == kDismissedStatus) return ScriptError{kCancelledNumber, std::nullopt};
  return ScriptError{number, elevationMessage(kNoRightsSentence, errorText)};
}

}  // namespace tarnwick
