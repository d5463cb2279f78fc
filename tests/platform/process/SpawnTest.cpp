// Starting programs: the streams and signal state a child gets, start failures, and quiet runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process/Spawn.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

TEST(RunQuietly, SucceedsOnlyOnExitStatusZero) {
  const TempDir dir;
  testing::writeFile(dir / "tool", "#!/bin/sh\nexit \"$1\"\n", 0755);
  TerminationSignals notWatched;
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    ToolOutcome expected;
  };
  for (const Case& c : {
           Case{dir / "tool", {"0"}, ToolOutcome::succeeded},
           Case{dir / "tool", {"3"}, ToolOutcome::failed},
           Case{dir / "absent", {}, ToolOutcome::failed},
           Case{dir.path(), {}, ToolOutcome::failed},
           Case{"/bin/sh", {"-c", "kill -9 $$"}, ToolOutcome::failed},
       }) {
    EXPECT_EQ(runQuietly(c.program, c.arguments, notWatched), c.expected) << c.program;
  }
}

// The bounded run: the same outcomes as a plain run within its limit; a child that outlives the
// limit is killed and reaped, and the run fails.
TEST(RunQuietlyWithin, SucceedsOnlyOnExitStatusZeroWithinTheLimit) {
  const TempDir dir;
  testing::writeFile(dir / "tool", "#!/bin/sh\necho $$ > \"$2\"\nexec sleep \"$1\"\n", 0755);
  testing::writeFile(dir / "exits", "#!/bin/sh\nexit \"$1\"\n", 0755);
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    double limit;
    ToolOutcome expected;
  };
  for (const Case& c : {
           Case{dir / "exits", {"0"}, 30, ToolOutcome::succeeded},
           Case{dir / "exits", {"3"}, 30, ToolOutcome::failed},
           Case{dir / "absent", {}, 30, ToolOutcome::failed},
           Case{dir / "tool", {"0.1", dir / "quick"}, 30, ToolOutcome::succeeded},
           Case{dir / "tool", {"600", dir / "stuck"}, 0.2, ToolOutcome::failed},
           Case{dir / "tool", {"600", dir / "at-once"}, 0, ToolOutcome::failed},
       }) {
    EXPECT_EQ(runQuietlyWithin(c.program, c.arguments, c.limit), c.expected) << c.arguments.at(0);
  }
  // The stuck children are gone, not left behind.
  for (const char* name : {"stuck", "at-once"}) {
    const std::string id = testing::readFile(dir / name);
    if (id.empty()) continue;  // killed before it wrote its id
    const pid_t stuck = std::stoi(id);
    EXPECT_EQ(::kill(stuck, 0), -1) << name;
  }
}

// The reading run: the tool's output and exit status come back, output past the bound is dropped,
// and a tool that outlives the limit is killed whether it keeps its output open or not.
TEST(RunReading, GivesTheOutputAndStatusWithinTheLimit) {
  const TempDir dir;
  testing::writeFile(dir / "tool", "#!/bin/sh\nprintf '%s' \"$1\"\nexit \"$2\"\n", 0755);
  testing::writeFile(dir / "hangs", "#!/bin/sh\necho $$ > \"$1\"\nexec 1>&-\nexec sleep 600\n",
                     0755);
  testing::writeFile(dir / "talks", "#!/bin/sh\necho $$ > \"$1\"\necho started\nexec sleep 600\n",
                     0755);
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::size_t bound;
    std::optional<ToolOutput> expected;
  };
  for (const Case& c : {
           Case{dir / "tool", {"'suspend'", "0"}, 64, ToolOutput{0, "'suspend'"}},
           Case{dir / "tool", {"no such key", "1"}, 64, ToolOutput{1, "no such key"}},
           Case{dir / "tool", {"0123456789", "0"}, 4, ToolOutput{0, "0123"}},
           Case{dir / "absent", {}, 64, std::nullopt},
           Case{"/bin/sh", {"-c", "kill -9 $$"}, 64, ToolOutput{-1, ""}},
           Case{dir / "hangs", {dir / "closed"}, 64, std::nullopt},
           Case{dir / "talks", {dir / "open"}, 64, std::nullopt},
       }) {
    const Result<ToolOutput> ran = runReading(c.program, c.arguments, 0.3, c.bound);
    ASSERT_EQ(static_cast<bool>(ran), c.expected.has_value())
        << c.program << " " << c.arguments.at(0);
    if (!ran) continue;
    EXPECT_EQ(ran->exitStatus, c.expected->exitStatus) << c.arguments.at(0);
    EXPECT_EQ(ran->output, c.expected->output) << c.arguments.at(0);
  }
  for (const char* name : {"closed", "open"}) {
    const std::string id = testing::readFile(dir / name);
    if (id.empty()) continue;  // killed before it wrote its id
    EXPECT_EQ(::kill(std::stoi(id), 0), -1) << name;
  }
}

TEST(RunQuietly, ChildGetsArgumentsNullDeviceAndCleanSignalState) {
  const TempDir dir;
  const std::string record = dir / "record";
  testing::writeFile(dir / "tool",
                     "#!/bin/sh\n"
                     "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                     "status=$(cat /proc/$$/status)\n"
                     "blocked=$(echo \"$status\" | sed -n 's/^SigBlk:[[:space:]]*//p')\n"
                     "ignored=$(echo \"$status\" | sed -n 's/^SigIgn:[[:space:]]*//p')\n"
                     "{ printf '%s|' \"$@\"; echo; echo \"$fds\";"
                     "  echo $((0x$blocked)) $((0x$ignored & 0x7fffffff)); } > '" +
                         record +
                         "'\n"
                         "echo noise; echo noise >&2\n",
                     0755);
  // The parent's own blocked and ignored signals must not reach the child. (Of the ignored set
  // only the standard signals are compared: glibc keeps two real-time signals of its own.)
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousAction {};
  sigaction(SIGUSR2, &ignore, &previousAction);

  TerminationSignals notWatched;
  EXPECT_EQ(runQuietly(dir / "tool", {"-a", "disablesleep", "two words"}, notWatched),
            ToolOutcome::succeeded);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGUSR2, &previousAction, nullptr);

  EXPECT_EQ(testing::readFile(record),
            "-a|disablesleep|two words|\n/dev/null\n/dev/null\n/dev/null\n0 0\n");
}

// The caller's descriptors reach the child as its standard streams; the ones left out read and
// write the null device.
TEST(SpawnProcess, GivesTheChildTheChosenStreams) {
  const TempDir dir;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  const std::string script =
      "readlink /proc/$$/fd/0; echo out; echo err >&2; cat; echo after-input >&2";
  for (const bool errorToOutput : {false, true}) {
    SCOPED_TRACE(errorToOutput);
    const std::string output = dir / (errorToOutput ? "both" : "output");
    const UniqueFd file(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file);
    const SpawnIo io{.output = file.get(), .error = errorToOutput ? file.get() : writing.get()};
    const Result<pid_t> pid = spawnProcess("/bin/sh", {"-c", script}, io);
    ASSERT_TRUE(pid.ok()) << pid.error().message();
    const Result<int> status = waitForExit(*pid);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(testing::readFile(output),
              errorToOutput ? "/dev/null\nout\nerr\nafter-input\n" : "/dev/null\nout\n");
  }
  writing.reset();
  std::string errorText(64, '\0');
  errorText.resize(static_cast<std::size_t>(::read(reading.get(), errorText.data(), 64)));
  EXPECT_EQ(errorText, "err\nafter-input\n");
}

// A command started as a shell starts one: found on PATH, with the caller's own streams where
// asked, and only the chosen signals reset; one the caller ignores and that is not chosen stays
// ignored, and the mask is empty all the same.
TEST(SpawnProcess, StartsACommandOnPathWithTheCallersStreamsAndChosenSignalsReset) {
  const TempDir dir;
  const std::string output = dir / "output";
  const UniqueFd file(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(file);
  const std::string script =
      "status=$(cat /proc/$$/status)\n"
      "blocked=$(echo \"$status\" | sed -n 's/^SigBlk:[[:space:]]*//p')\n"
      "ignored=$(echo \"$status\" | sed -n 's/^SigIgn:[[:space:]]*//p')\n"
      "readlink /proc/$$/fd/0 /proc/$$/fd/2; echo $0 $((0x$blocked)) $((0x$ignored & 0x7fffffff))";

  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousHangUp {};
  struct sigaction previousUser2 {};
  sigaction(SIGHUP, &ignore, &previousHangUp);
  sigaction(SIGUSR2, &ignore, &previousUser2);
  const Result<pid_t> pid =
      spawnProcess("sh", {"-c", script},
                   SpawnOptions{.io = {.input = 0, .output = file.get(), .error = 2},
                                .searchPath = true,
                                .defaultSignals = std::vector<int>{SIGHUP, SIGUSR1}});
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGHUP, &previousHangUp, nullptr);
  sigaction(SIGUSR2, &previousUser2, nullptr);
  ASSERT_TRUE(pid.ok()) << pid.error().message();
  const Result<int> status = waitForExit(*pid);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  std::string ownStreams;
  for (const char* stream : {"/proc/self/fd/0", "/proc/self/fd/2"}) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(stream, target.data(), target.size());
    ASSERT_GT(length, 0) << stream;
    target.resize(static_cast<std::size_t>(length));
    ownStreams += target + "\n";
  }
  EXPECT_EQ(testing::readFile(output),
            ownStreams + "sh 0 " + std::to_string(1U << (SIGUSR2 - 1)) + "\n");
}

TEST(SpawnProcess, ReportsWhatKeptTheProgramFromStarting) {
  const TempDir dir;
  testing::writeFile(dir / "plain", "#!/bin/sh\n", 0644);
  struct Case {
    std::string program;
    int number;
  };
  // A name without a slash is not looked up on PATH unless asked.
  for (const Case& c :
       {Case{dir / "absent", ENOENT}, Case{dir / "plain", EACCES}, Case{"sh", ENOENT}}) {
    const Result<pid_t> pid = spawnProcess(c.program, {});
    ASSERT_FALSE(pid.ok()) << c.program;
    EXPECT_EQ(pid.error().code.value(), c.number) << c.program;
    EXPECT_EQ(pid.error().context, "posix_spawn " + c.program);
  }
}

}  // namespace
}  // namespace tarnwick
