// posix_spawn(3) with a clean signal state, and a wait on a process descriptor (pidfd_open(2)).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process/Spawn.hpp"

extern char** environ;

namespace tarnwick {
namespace {

// An error number that a posix_spawn function returned (they leave errno alone).
SystemError spawnError(int number, const std::string& program) {
  return {std::error_code(number, std::generic_category()), "posix_spawn " + program};
}

// The spawn attributes and file actions, released on every path out.
class SpawnSettings {
 public:
  SpawnSettings() {
    if ((status_ = posix_spawnattr_init(&attributes_)) != 0) return;
    if ((status_ = posix_spawn_file_actions_init(&actions_)) != 0) {
      posix_spawnattr_destroy(&attributes_);
      return;
    }
    ready_ = true;
  }
  ~SpawnSettings() {
    if (!ready_) return;
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  /// 0 when both were initialised, else the error number of the one that failed.
  int status() const { return status_; }
  posix_spawnattr_t* attributes() { return &attributes_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
  int status_ = 0;
  bool ready_ = false;
};

// An empty signal mask, and at their default action the signals `defaults` names, or when it names
// none every signal that can be caught.
int cleanSignalState(posix_spawnattr_t* attributes,
                     const std::optional<std::vector<int>>& defaults) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t reset;
  if (defaults) {
    sigemptyset(&reset);
    for (const int signal : *defaults)
      if (sigaddset(&reset, signal) != 0) return EINVAL;
  } else {
    sigfillset(&reset);
    sigdelset(&reset, SIGKILL);
    sigdelset(&reset, SIGSTOP);
  }
  if (const int status = posix_spawnattr_setsigmask(attributes, &none)) return status;
  if (const int status = posix_spawnattr_setsigdefault(attributes, &reset)) return status;
  return posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The caller's descriptors are copied first, so that opening the null device onto a standard
// stream cannot close one that another stream still copies from. A stream given its own number
// needs no action: the child has it as the caller does.
int standardStreams(posix_spawn_file_actions_t* actions, const SpawnIo& io) {
  const std::array<std::pair<int, int>, 3> streams{
      {{io.input, STDIN_FILENO}, {io.output, STDOUT_FILENO}, {io.error, STDERR_FILENO}}};
  for (const auto& [from, to] : streams) {
    if (from < 0 || from == to) continue;
    if (const int status = posix_spawn_file_actions_adddup2(actions, from, to)) return status;
  }
  for (const auto& [from, to] : streams) {
    if (from >= 0) continue;
    const int mode = to == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (const int status = posix_spawn_file_actions_addopen(actions, to, "/dev/null", mode, 0))
      return status;
  }
  return 0;
}

ToolOutcome exitOutcome(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ToolOutcome::succeeded
                                                       : ToolOutcome::failed;
}

}  // namespace

Result<pid_t> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const SpawnOptions& options) {
  SpawnSettings settings;
  if (settings.status() != 0) return spawnError(settings.status(), program);
  if (const int status = cleanSignalState(settings.attributes(), options.defaultSignals))
    return spawnError(status, program);
  if (const int status = standardStreams(settings.actions(), options.io))
    return spawnError(status, program);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const auto start = options.searchPath ? posix_spawnp : posix_spawn;
  if (const int status = start(&pid, program.c_str(), settings.actions(), settings.attributes(),
                               argv.data(), environ))
    return spawnError(status, program);
  return pid;
}

Result<pid_t> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const SpawnIo& io) {
  SpawnOptions options;
  options.io = io;
  return spawnProcess(program, arguments, options);
}

Result<int> waitForExit(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return lastError("waitpid");
  }
}

ToolOutcome runQuietly(const std::string& program, const std::vector<std::string>& arguments,
                       TerminationSignals& termination) {
  const Result<pid_t> spawned = spawnProcess(program, arguments);
  if (!spawned) return ToolOutcome::failed;
  const pid_t pid = *spawned;

  const auto exitedCleanly = [](bool reaped, int status) {
    return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ToolOutcome::succeeded
                                                                   : ToolOutcome::failed;
  };
  const auto interrupt = [pid] {
    ::kill(pid, SIGKILL);
    (void)waitForExit(pid);
    return ToolOutcome::interrupted;
  };

  // The process descriptor turns readable when the child ends, so one poll waits for either.
  const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (process) {
    if (termination.wait(process.get(), std::nullopt) == Wake::terminated) return interrupt();
    const Result<int> status = waitForExit(pid);
    return exitedCleanly(status.ok(), status ? *status : 0);
  }
  // Kernels without process descriptors: look in on the child between short waits.
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return exitedCleanly(true, status);
    if (done < 0 && errno != EINTR) return ToolOutcome::failed;
    if (termination.wait(-1, 0.02) == Wake::terminated) return interrupt();
  }
}

ToolOutcome runQuietlyWithin(const std::string& program, const std::vector<std::string>& arguments,
                             double limitSeconds) {
  const Result<pid_t> spawned = spawnProcess(program, arguments);
  if (!spawned) return ToolOutcome::failed;
  const pid_t pid = *spawned;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(
                         limitSeconds > 0 ? std::min(limitSeconds, 1e6) : 0.0));
  const auto left = [&deadline] {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(ms, 0));
  };

  // Only the process descriptor is polled, never the termination signals: they stay pending.
  const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return exitOutcome(status);
    if (done < 0 && errno != EINTR) return ToolOutcome::failed;
    const int wait = left();
    if (wait == 0) break;
    if (process) {
      pollfd fd{process.get(), POLLIN, 0};
      (void)::poll(&fd, 1, wait);
    } else {
      // Kernels without process descriptors: look in on the child between short waits.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 20)));
    }
  }
  ::kill(pid, SIGKILL);
  (void)waitForExit(pid);
  return ToolOutcome::failed;
}

Result<ToolOutput> runReading(const std::string& program, const std::vector<std::string>& arguments,
                              double limitSeconds, std::size_t outputLimit) {
  std::array<int, 2> ends{-1, -1};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return lastError("pipe for " + program);
  const UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  const Result<pid_t> spawned = spawnProcess(program, arguments, SpawnIo{-1, writing.get(), -1});
  writing.reset();
  if (!spawned) return spawned.error();
  const pid_t pid = *spawned;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(
                         limitSeconds > 0 ? std::min(limitSeconds, 1e6) : 0.0));
  ToolOutput result;
  std::array<char, 4096> buffer{};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fd{reading.get(), POLLIN, 0};
    if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) == 0) {
      ::kill(pid, SIGKILL);
      (void)waitForExit(pid);
      return SystemError{std::make_error_code(std::errc::timed_out), program};
    }
    const ssize_t got = ::read(reading.get(), buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    const std::size_t room = outputLimit - std::min(outputLimit, result.output.size());
    result.output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
  }
  // The output ended: the tool has closed it, and ends by itself or is cut off at the deadline.
  const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return result;
    }
    if (done < 0 && errno != EINTR) return lastError("wait for " + program);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (process) {
      pollfd fd{process.get(), POLLIN, 0};
      (void)::poll(&fd, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
    }
  }
  ::kill(pid, SIGKILL);
  (void)waitForExit(pid);
  return SystemError{std::make_error_code(std::errc::timed_out), program};
}

}  // namespace tarnwick
