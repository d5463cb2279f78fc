#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace tarnwick
