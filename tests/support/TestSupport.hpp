// Test helpers: a temporary folder removed afterwards, whole-file writes and reads, a child process
// whose output is kept in files and waited for with generous deadlines, a mounted tmpfs, polling a
// condition with a deadline, and skipping a test that needs root. A set-up step that fails throws
// SetupFailure, which fails the test that ran it, not the whole test program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tarnwick::testing {

/// A set-up step of a test that could not be done; GoogleTest reports it as the test's failure.
class SetupFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Throws SetupFailure for `what`, with the reason errno gives.
[[noreturn]] inline void failSetup(const std::string& what) {
  throw SetupFailure(what + ": " + std::strerror(errno));
}

/// Whether the tests run as root, which some need to mount, give files away or act as other users.
inline bool runningAsRoot() {
  return ::geteuid() == 0;
}

/// Polls `condition` every 20 ms until it holds or `deadline` passes; whether it held. Tests wait
/// for the state or the log line they expect this way rather than sleeping a guessed while.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

/// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) failSetup("cannot make a temporary folder from " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

/// Writes `bytes` to `path` (replacing it) and gives it exactly `mode`, whatever the umask.
inline void writeFile(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) failSetup("cannot open " + path + " to write it");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      failSetup("cannot write " + path);
    }
    done += static_cast<std::size_t>(wrote);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

/// The value systemd gives JOURNAL_STREAM ("device:inode") when the journal's stream is the file at
/// `path`, made empty first: a child whose standard error is kept there takes it for the journal.
inline std::string journalStreamAt(const std::string& path) {
  writeFile(path, "");
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) failSetup("cannot stat " + path);
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

/// Writes `bytes` beside `path` and renames it into place, so a reader never sees half of it.
inline void replaceFile(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  writeFile(path + ".partial", bytes, mode);
  std::filesystem::rename(path + ".partial", path);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// A program started with its standard output and error kept in files of `folder`.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& folder)
      : out_(folder + "/stdout"), err_(folder + "/stderr") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string standardOutput() const { return readFile(out_); }
  std::string standardError() const { return readFile(err_); }

  /// Waits until standard error holds `text` `times` times; false when the deadline passed first.
  bool waitForError(std::string_view text, int times = 1,
                    std::chrono::seconds deadline = std::chrono::seconds(30)) const {
    return eventually([&] { return occurrences(standardError(), text) >= times; }, deadline);
  }

  void signal(int number) const { ::kill(pid_, number); }

  /// The wait status once the program has ended, or nothing when it is still running at the
  /// deadline.
  std::optional<int> waitForExit(std::chrono::seconds deadline = std::chrono::seconds(30)) {
    eventually(
        [&] {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        deadline);
    return status_;
  }

  static int occurrences(std::string_view text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }

  /// Polls `condition` every 20 ms until it holds or `deadline` passes.
  template <class Condition>
  static bool eventually(Condition condition, std::chrono::seconds deadline) {
    return ::tarnwick::testing::eventually(std::move(condition), deadline);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_;
  std::string err_;
};

/// A tmpfs mounted on `folder` with `options` for the object's life, as the login manager mounts a
/// user's runtime folder; error() says why the mount failed, empty when it did not.
class MountedTmpfs {
 public:
  MountedTmpfs(std::string folder, const std::string& options) : folder_(std::move(folder)) {
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0)
      error_ = std::strerror(errno);
  }
  ~MountedTmpfs() {
    if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;

  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  std::string error_;
};

}  // namespace tarnwick::testing

/// Skips the running GoogleTest test unless the tests run as root, saying what for: `why` ends the
/// sentence "needs root to …", as in TARNWICK_SKIP_UNLESS_ROOT("mount a file system").
#define TARNWICK_SKIP_UNLESS_ROOT(why)        \
  if (::tarnwick::testing::runningAsRoot()) { \
  } else                                      \
    GTEST_SKIP() << "needs root to " << (why)
