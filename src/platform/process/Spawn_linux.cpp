// posix_spawn(3) with a clean signal state, and a wait on a process descriptor (pidfd_open(2)).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/Spawn.hpp"

extern char** environ;

namespace tarnwick {
namespace {

// Releases the spawn attributes and file actions on every path out.
struct SpawnSettings {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool ready = false;

  SpawnSettings() {
    if (posix_spawnattr_init(&attributes) != 0) return;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      posix_spawnattr_destroy(&attributes);
      return;
    }
    ready = true;
  }
  ~SpawnSettings() {
    if (!ready) return;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Waits for the child, retrying interrupted calls; its wait status, or nothing.
std::optional<int> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace

std::optional<pid_t> spawnQuietly(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  SpawnSettings settings;
  if (!settings.ready) return std::nullopt;

  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  if (posix_spawnattr_setsigmask(&settings.attributes, &none) != 0 ||
      posix_spawnattr_setsigdefault(&settings.attributes, &all) != 0 ||
      posix_spawnattr_setflags(&settings.attributes,
                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
    return std::nullopt;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int mode = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (posix_spawn_file_actions_addopen(&settings.actions, fd, "/dev/null", mode, 0) != 0)
      return std::nullopt;
  }

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &settings.actions, &settings.attributes, argv.data(),
                  environ) != 0)
    return std::nullopt;
  return pid;
}

ToolOutcome runQuietly(const std::string& program, const std::vector<std::string>& arguments,
                       TerminationSignals& termination) {
  const std::optional<pid_t> pid = spawnQuietly(program, arguments);
  if (!pid) return ToolOutcome::failed;

  const auto exitedCleanly = [](std::optional<int> status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 ? ToolOutcome::succeeded
                                                                     : ToolOutcome::failed;
  };
  const auto interrupt = [pid = *pid] {
    ::kill(pid, SIGKILL);
    reap(pid);
    return ToolOutcome::interrupted;
  };

  // The process descriptor turns readable when the child ends, so one poll waits for either.
  const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
  if (process) {
    if (termination.wait(process.get(), std::nullopt) == Wake::terminated) return interrupt();
    return exitedCleanly(reap(*pid));
  }
  // Kernels without process descriptors: look in on the child between short waits.
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(*pid, &status, WNOHANG);
    if (done == *pid) return exitedCleanly(status);
    if (done < 0 && errno != EINTR) return ToolOutcome::failed;
    if (termination.wait(-1, 0.02) == Wake::terminated) return interrupt();
  }
}

}  // namespace tarnwick
