// The helper in the Linux profile as a real process: the test-only twin with --profile=linux, its
// socket for the people's leases and its fixed lease file in a temporary folder, a stand-in tool.
// The test itself is the person's relay agent, handing leases over the socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "platform/ipc/Frame.hpp"
#include "relay/RelayProtocol.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::TempDir;
namespace fs = std::filesystem;

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

struct LinuxHelper : ::testing::Test {
  TempDir sandbox;
  const std::string socket = sandbox / "lid.socket";

  void SetUp() override {
    fs::create_directories(sandbox / "power/AC");
    testing::writeFile(sandbox / "power/AC/uevent",
                       "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    testing::writeFile(sandbox / "tool",
                       "#!/bin/sh\necho \"$*\" >> '" + (sandbox / "calls") + "'\n", 0755);
  }

  // The helper in `mode`, its output in `folder` (the sandbox's when empty).
  std::unique_ptr<ChildProcess> start(const std::string& mode,
                                      const std::string& folder = {}) const {
    // Whoever runs the test counts as a trusted owner here.
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{
            TARNWICK_LID_FOR_TESTS, "--profile=linux", "--lease-file=" + (sandbox / "lease.json"),
            "--handover-socket=" + socket, "--trusted-owners=0-4294967294",
            "--users-dir=" + (sandbox / "home"), "--tool=" + (sandbox / "tool"),
            "--power-supplies=" + (sandbox / "power"), "--poll-interval=60", mode},
        folder.empty() ? sandbox.path() : folder);
  }
  static std::string leaseFrame(Seconds endsIn) {
    return *encodeFrame(kRelaySelector,
                        LidLease{currentInstant() + endsIn, currentInstant(), 0, false}.encode());
  }
  std::string status() const {
    const TempDir output;
    const auto shown = start("--status", output.path());
    EXPECT_TRUE(exitedWith(shown->waitForExit(), 0));
    return shown->standardOutput();
  }
};

// With a minute between polls, every change of the person's lease reaches the daemon at once: it is
// handed over, outlives the agent's connection, is revoked, lapses; status mode asks the daemon.
TEST_F(LinuxHelper, TheDaemonFollowsTheLeaseHandedOver) {
  const auto daemon = start("--daemon");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  EXPECT_EQ(status(), "letting this computer sleep: noLease\n");
  {
    const UniqueFd agent = testing::connectTo(socket);
    ASSERT_TRUE(testing::sendBytes(agent, leaseFrame(3600)));
    ASSERT_TRUE(daemon->waitForError("verdict: keepAwake", 1, std::chrono::seconds(5)));
    EXPECT_EQ(status(), "keeping this computer awake with the lid closed\n");
  }
  // The agent gone, its lease holds on.
  const UniqueFd again = testing::connectTo(socket);
  EXPECT_EQ(status(), "keeping this computer awake with the lid closed\n");
  ASSERT_TRUE(testing::sendBytes(again, *encodeFrame(kRevokeSelector, {})));
  ASSERT_TRUE(daemon->waitForError("lid override off: noLease", 1, std::chrono::seconds(5)));
  // A lease that ends a second from now is judged when it ends, not at the next poll.
  ASSERT_TRUE(testing::sendBytes(again, leaseFrame(1)));
  ASSERT_TRUE(daemon->waitForError("verdict: expired", 1, std::chrono::seconds(5)));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));

  const std::string log = daemon->standardError();
  for (const std::string& line : std::vector<std::string>{
           "started, polling every 60s",
           "candidate " + (sandbox / "lease.json") + " exists=false readable=false trusted=false",
           std::string("cannot even list /home"),
       })
    EXPECT_NE(log.find("] " + line + "\n"), std::string::npos) << line << "\n" << log;
  EXPECT_TRUE(testing::readFile(sandbox / "calls")
                  .starts_with("-a disablesleep 0\n-a disablesleep 1\n-a disablesleep 0\n"));
}

// The fixed lease file's folder is watched through the descriptor it was opened as: a lease placed
// there, and its removal, are read at once, with a minute between polls.
TEST_F(LinuxHelper, TheFixedLeaseFileIsReadWhenItChanges) {
  const auto daemon = start("--daemon");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  testing::writeFile(sandbox / "lease.json",
                     LidLease{currentInstant() + 3600.0, currentInstant(), 0, false}.encode(),
                     0600);
  EXPECT_TRUE(daemon->waitForError("verdict: keepAwake", 1, std::chrono::seconds(5)));
  fs::remove(sandbox / "lease.json");
  EXPECT_TRUE(daemon->waitForError("verdict: noLease", 2, std::chrono::seconds(5)));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
}

// A daemon that cannot open its socket still reads the fixed lease file, and says why.
TEST_F(LinuxHelper, WithoutItsSocketTheDaemonGoesOnWithTheFixedFile) {
  fs::create_directory(socket);
  testing::writeFile(sandbox / "lease.json",
                     LidLease{currentInstant() + 3600.0, currentInstant(), 0, false}.encode(),
                     0600);
  const auto daemon = start("--daemon");
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake"));
  EXPECT_NE(daemon->standardError().find("] cannot listen on " + socket), std::string::npos);
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
}

// The test-only program refuses a profile value it cannot use rather than run with another.
TEST(ProfileOptions, UnusableValuesAreRefused) {
  for (const char* option :
       {"--profile=Linux", "--profile=", "--trusted-owners=1000", "--trusted-owners=1000-",
        "--trusted-owners=a-b", "--copies=runtime", "--copies=runtime-folders"}) {
    const TempDir folder;
    ChildProcess helper({TARNWICK_LID_FOR_TESTS, option, "--status"}, folder.path());
    const auto ended = helper.waitForExit();
    EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 2) << option;
    EXPECT_EQ(helper.standardOutput(), "") << option;
  }
  const TempDir folder;
  ChildProcess helper(
      {TARNWICK_LID_FOR_TESTS, "--profile=linux", "--machine-name=the box",
       "--lease-file=" + (folder / "none"), "--handover-socket=" + (folder / "none"), "--status"},
      folder.path());
  ASSERT_TRUE(helper.waitForExit());
  EXPECT_EQ(helper.standardOutput(), "letting the box sleep: noLease\n");
}

// Without a mode the helper prints its profile's usage text: the Linux one, which names the
// services that run it here, unless --profile=macos is given. The Linux helper checks its command
// line whole: help and version end well, anything else that is no switch is named and refused, even
// beside a switch that would start the daemon. The shipped program behaves as the Linux profile.
TEST(ProfileOptions, TheUsageTextIsTheProfiles) {
  const std::string linux =
      "Tarnwick Lid, the privileged part of closed-lid support.\n\n"
      "  --daemon   run the poll loop as root (the system service runs this)\n"
      "  --relay    hand this person's lease to the daemon (the user service)\n"
      "  --status   print what it would do right now\n"
      "  --revert   clear the override and exit\n"
      "  --help     print this text\n"
      "  --version  print the version\n";
  const std::string mac =
      "Tarnwick Lid, the privileged part of closed-lid support.\n\n"
      "  --daemon   run the poll loop as root (launchd calls this)\n"
      "  --relay    copy the lease out of the group container (LaunchAgent)\n"
      "  --status   print what it would do right now\n"
      "  --revert   clear the override and exit\n";
  const std::string version = "TarnwickLid " TARNWICK_VERSION "\n";
  const std::string none;
  struct Case {
    std::vector<std::string> argv;
    int status;
    const std::string& output;
    std::string error;
  };
  const std::string helper = TARNWICK_LID_FOR_TESTS;
  const std::string shipped = TARNWICK_LID;
  for (const Case& c : {
           Case{{helper}, 2, linux, ""},
           Case{{shipped}, 2, linux, ""},
           Case{{shipped, "--help"}, 0, linux, ""},
           Case{{shipped, "-h"}, 0, linux, ""},
           Case{{helper, "--profile=linux", "--status", "--help"}, 0, linux, ""},
           Case{{shipped, "--version"}, 0, version, ""},
           Case{{helper, "--profile=linux", "--STATUS"},
                2,
                none,
                "TarnwickLid: unknown option '--STATUS'\n" + linux},
           Case{{shipped, "--daemon", "--foo"},
                2,
                none,
                "TarnwickLid: unknown option '--foo'\n" + linux},
           Case{{shipped, "--help", "extra"},
                2,
                none,
                "TarnwickLid: unknown option 'extra'\n" + linux},
           Case{{helper, "--profile=macos"}, 2, mac, ""},
           Case{{helper, "--profile=macos", "--help"}, 2, mac, ""},
       }) {
    const TempDir folder;
    ChildProcess child(c.argv, folder.path());
    std::string shown;
    for (const std::string& a : c.argv) shown += " " + a;
    EXPECT_TRUE(exitedWith(child.waitForExit(), c.status)) << shown;
    EXPECT_EQ(child.standardOutput(), c.output) << shown;
    EXPECT_EQ(child.standardError(), c.error) << shown;
  }
}

}  // namespace
}  // namespace tarnwick
