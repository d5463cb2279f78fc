// Reading and running the administrator statement.
#include "installer/AdministratorScript.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/fd/UniqueFd.hpp"
#include "platform/process/Spawn.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view statementStart = "do shell script \"";
constexpr std::string_view statementEnd = "\" with administrator privileges";

/// The most of the command's standard error that is kept; the rest is read and dropped.
constexpr std::size_t messageLimit = std::size_t{16} * 1024;

/// The literal's text, or nothing when it holds an unescaped double quote, an escape other than
/// \\ and \", or a NUL character that no command line can carry.
std::optional<std::string> unescaped(std::string_view literal) {
  std::string result;
  result.reserve(literal.size());
  for (std::size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    if (c == '"' || c == '\0') return std::nullopt;
    if (c == '\\') {
      if (++i == literal.size()) return std::nullopt;
      c = literal[i];
      if (c != '\\' && c != '"') return std::nullopt;
    }
    result += c;
  }
  return result;
}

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

std::optional<AdministratorScript> AdministratorScript::prepare(
    std::string_view source, std::filesystem::path elevationProgram) {
  if (source.size() < statementStart.size() + statementEnd.size() ||
      !source.starts_with(statementStart) || !source.ends_with(statementEnd)) {
    return std::nullopt;
  }
  source.remove_prefix(statementStart.size());
  source.remove_suffix(statementEnd.size());
  auto command = unescaped(source);
  if (!command) return std::nullopt;
  return AdministratorScript(std::move(*command), std::move(elevationProgram));
}

std::optional<ScriptError> AdministratorScript::execute() const {
  const ScriptError unfinished{1, std::nullopt};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return unfinished;
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);

  // The mark goes out on a line of its own before the command, so the command keeps its own
  // parsing, positional parameters and exit status.
  static_assert(startedMark.find('\'') == std::string_view::npos, "the mark is quoted whole");
  const std::string script = "printf '%s' '" + std::string(startedMark) + "' >&2\n" + command_;
  const std::string program = elevationProgram_.string();
  const Result<pid_t> pid =
      spawnProcess(program, {"/bin/sh", "-c", script}, SpawnIo{.error = writing.get()});
  writing.reset();
  if (!pid) {
    const std::error_code& code = pid.error().code;
    const std::string reason = code == std::errc::no_such_file_or_directory
                                   ? program + " is missing."
                                   : program + ": " + code.message() + ".";
    return ScriptError{notStartedNumber, "Could not ask for an administrator password: " + reason};
  }

  std::string errorText = readAll(reading.get());
  const Result<int> waited = waitForExit(*pid);
  if (!waited) return unfinished;
  const int status = *waited;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  const int number = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  const auto mark = errorText.find(startedMark);
  if (mark != std::string::npos) {
    return ScriptError{number, messageFrom(errorText.substr(mark + startedMark.size()))};
  }
  if (number == dismissedStatus) return ScriptError{cancelledNumber, std::nullopt};
  return ScriptError{number, elevationMessage("Could not get administrator rights.", errorText)};
}

}  // namespace tarnwick
