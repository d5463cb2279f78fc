// Reading and running the administrator statement.
#include "installer/AdministratorScript.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

extern char** environ;

namespace tarnwick {
namespace {

constexpr std::string_view statementStart = "do shell script \"";
constexpr std::string_view statementEnd = "\" with administrator privileges";

/// The most of the command's standard error that is kept; the rest is read and dropped.
constexpr std::size_t messageLimit = 16 * 1024;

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

/// Owns one file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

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

std::optional<std::string> messageFrom(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return std::nullopt;
  text.erase(end + 1);
  return text;
}

/// Starts the program with standard input and output on the null device and standard error on
/// `errorOutput`, with a clean signal mask and SIGPIPE at its default. Returns the process id.
std::optional<pid_t> spawn(const std::filesystem::path& program, std::array<char*, 5>& argv,
                           int errorOutput) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  sigset_t noSignals;
  sigset_t defaultSignals;
  sigemptyset(&noSignals);
  sigemptyset(&defaultSignals);
  sigaddset(&defaultSignals, SIGPIPE);

  pid_t pid = -1;
  const bool ready =
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, errorOutput, STDERR_FILENO) == 0 &&
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
      posix_spawnattr_setsigdefault(&attributes, &defaultSignals) == 0;
  const bool started =
      ready && posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return std::nullopt;
  return pid;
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
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);

  std::string program = elevationProgram_.string();
  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string command = command_;
  std::array<char*, 5> argv{program.data(), shell.data(), option.data(), command.data(), nullptr};
  const auto pid = spawn(elevationProgram_, argv, writing.get());
  writing.reset();
  if (!pid) return unfinished;

  std::string errorText = readAll(reading.get());
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return unfinished;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (WIFEXITED(status) && WEXITSTATUS(status) == dismissedStatus) {
    return ScriptError{cancelledNumber, std::nullopt};
  }
  const int number = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ScriptError{number, messageFrom(std::move(errorText))};
}

}  // namespace tarnwick
