// The daemon against a local user who holds a folder's lock: with the lock of any folder it could
// touch held, its leases still end on time, another person's lease is still taken, and a
// termination signal is still served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "platform/ipc/Frame.hpp"
#include "relay/RelayProtocol.hpp"
#include "support/FolderLockHolder.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// The person whose runtime folder the sandbox holds, and who hands over a lease of their own.
constexpr uid_t kPerson = 1001;

std::string leaseFrame(Seconds endsIn) {
  return *encodeFrame(kRelaySelector,
                      LidLease{currentInstant() + endsIn, currentInstant(), 0, false}.encode());
}

/// A forked child handing `frame` over to the socket at `path` as `uid`. The child may wait on the
/// held lock itself, so it is waited for with a deadline and reaped, killed, when it goes.
class HandOverAs {
 public:
  HandOverAs(uid_t uid, const std::string& path, const std::string& frame) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(125);
    const UniqueFd agent = testing::connectTo(path);
    ::_exit(testing::sendBytes(agent, frame) ? 0 : 1);
  }
  ~HandOverAs() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HandOverAs(const HandOverAs&) = delete;
  HandOverAs& operator=(const HandOverAs&) = delete;

  /// Whether the child handed the frame over within `deadline`.
  bool succeeded(std::chrono::seconds deadline) {
    ChildProcess::eventually(
        [&] {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        deadline);
    return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Every folder the daemon could touch, each in a sandbox of its own; its output, the stand-in tool
// and the tool's record stay outside, so that the test itself never waits on the lock it holds.
TEST(FolderLock, AHeldFolderLockDelaysNothingTheDaemonDoes) {
  TARNWICK_SKIP_UNLESS_ROOT("mount a FUSE file system without the mount helper");
  struct Case {
    const char* what;
    std::string folder;  // below the sandbox
    uid_t holder;        // whose mkdir queues for the lock
  };
  const std::vector<Case> cases = {
      {"the socket's folder", "", testing::kOtherUid},
      {"the fixed lease file's folder", "/lease", testing::kOtherUid},
      {"the power supplies' folder", "/power", testing::kOtherUid},
      {"the runtime folders' parent", "/run/user", testing::kOtherUid},
      {"a user's runtime folder", "/run/user/1001", kPerson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir sandbox, outside;
    ASSERT_EQ(::chmod(sandbox.path().c_str(), 0711), 0);
    fs::create_directories(sandbox / "power/AC");
    fs::create_directories(sandbox / "lease");
    fs::create_directories(sandbox / "home");
    fs::create_directories(sandbox / "run/user/1001");
    ASSERT_EQ(::chown((sandbox / "run/user/1001").c_str(), kPerson, kPerson), 0);
    ASSERT_EQ(::chmod((sandbox / "run/user/1001").c_str(), 0700), 0);
    testing::writeFile(sandbox / "power/AC/uevent",
                       "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    testing::writeFile(outside / "tool",
                       "#!/bin/sh\necho \"$*\" >> '" + (outside / "calls") + "'\n", 0755);
    const std::string socket = sandbox / "lid.socket";
    ChildProcess daemon(
        {TARNWICK_LID_FOR_TESTS, "--profile=linux",
         "--lease-file=" + (sandbox / "lease/lease.json"), "--handover-socket=" + socket,
         "--trusted-owners=0-4294967294", "--users-dir=" + (sandbox / "home"),
         "--runtime-root=" + (sandbox / "run/user"), "--tool=" + (outside / "tool"),
         "--power-supplies=" + (sandbox / "power"), "--poll-interval=60", "--daemon"},
        outside.path());
    ASSERT_TRUE(daemon.waitForError("verdict: noLease", 1, std::chrono::seconds(10)));
    const UniqueFd agent = testing::connectTo(socket);
    const auto ends = Clock::now() + std::chrono::seconds(2);
    ASSERT_TRUE(testing::sendBytes(agent, leaseFrame(2)));
    ASSERT_TRUE(daemon.waitForError("lid override on", 1, std::chrono::seconds(5)));

    // Declared after the daemon, so the hold ends before the daemon is waited for or killed.
    const testing::FolderLockHolder hold(sandbox.path() + c.folder, c.holder);
    if (!hold.error().empty()) GTEST_SKIP() << "cannot hold a folder's lock: " << hold.error();

    // (a) The lease, still running when the hold began, ends on time.
    ASSERT_EQ(daemon.standardError().find("lid override off"), std::string::npos)
        << "the lease ended before the hold began";
    EXPECT_TRUE(ChildProcess::eventually(
        [&] {
          return daemon.standardError().find("lid override off: expired") != std::string::npos ||
                 Clock::now() > ends + std::chrono::milliseconds(1500);
        },
        std::chrono::seconds(10)));
    const auto off = Clock::now();
    EXPECT_LE(off, ends + std::chrono::milliseconds(1500)) << daemon.standardError();
    // (b) Another person's lease is taken: the override goes back on.
    HandOverAs person(kPerson, socket, leaseFrame(3600));
    EXPECT_TRUE(person.succeeded(std::chrono::seconds(3)));
    EXPECT_TRUE(daemon.waitForError("lid override on", 2, std::chrono::seconds(3)))
        << daemon.standardError();
    // (c) A termination signal is served.
    daemon.signal(SIGTERM);
    const std::optional<int> ended = daemon.waitForExit(std::chrono::seconds(2));
    EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << daemon.standardError();
  }
}

}  // namespace
}  // namespace tarnwick
