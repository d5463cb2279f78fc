// The helper in the Linux profile as a real process: the test-only twin with --profile=linux and a
// temporary runtime root whose per-user folders are given to other users, a stand-in tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/lid/LidLease.hpp"
#include "support/StalledMount.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::TempDir;
namespace fs = std::filesystem;

struct LinuxHelper : ::testing::Test {
  TempDir sandbox;
  const std::string runtime = sandbox / "run";

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving runtime folders to other users";
    fs::create_directory(runtime);
    fs::create_directories(sandbox / "power/AC");
    testing::writeFile(sandbox / "power/AC/uevent",
                       "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    testing::writeFile(sandbox / "tool",
                       "#!/bin/sh\necho \"$*\" >> '" + (sandbox / "calls") + "'\n", 0755);
  }

  static void owned(const std::string& path, uid_t owner, bool isFolder) {
    if (isFolder) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    }
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
  }
  // User `folderOwner`'s runtime folder `name` holding a lease ending in `endsIn` seconds, owned by
  // `copyOwner`, written whole.
  void placeCopy(const std::string& name, uid_t folderOwner, uid_t copyOwner,
                 Seconds endsIn = 3600) const {
    const std::string folder = runtime + "/" + name;
    if (!fs::exists(folder)) owned(folder, folderOwner, true);
    if (!fs::exists(folder + "/tarnwick")) owned(folder + "/tarnwick", folderOwner, true);
    const std::string copy = folder + "/tarnwick/lease.json";
    testing::writeFile(copy + ".partial",
                       LidLease{currentInstant() + endsIn, currentInstant(), 0, false}.encode(),
                       0600);
    owned(copy + ".partial", copyOwner, false);
    fs::rename(copy + ".partial", copy);
  }

  std::unique_ptr<ChildProcess> start(const std::string& mode,
                                      const std::string& pollInterval = "0.1") const {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{
            TARNWICK_LID_FOR_TESTS, "--profile=linux", "--lease-file=" + (sandbox / "lease.json"),
            "--runtime-root=" + runtime, "--users-dir=" + (sandbox / "home"),
            "--tool=" + (sandbox / "tool"), "--power-supplies=" + (sandbox / "power"),
            "--poll-interval=" + pollInterval, mode},
        sandbox.path());
  }
};

TEST_F(LinuxHelper, StatusTakesOnlyACopyOfTheFoldersOwnUser) {
  const std::string elsewhere = sandbox / "elsewhere";
  const std::string keeping = "keeping this computer awake with the lid closed\n";
  const std::string letting = "letting this computer sleep: noLease\n";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string shown;
  };
  const Case cases[] = {
      {"the user's copy in the user's folder", [&] { placeCopy("1000", 1000, 1000); }, keeping},
      {"a folder owned by another uid", [&] { placeCopy("1001", 1000, 1000); }, letting},
      {"a copy owned by another user", [&] { placeCopy("1000", 1000, 1001); }, letting},
      {"a symlinked folder",
       [&] {
         placeCopy("1000", 1000, 1000);
         fs::rename(runtime + "/1000", elsewhere);
         fs::create_directory_symlink(elsewhere, runtime + "/1000");
         owned(runtime + "/1000", 1000, false);
       },
       letting},
      {"a symlinked copy",
       [&] {
         placeCopy("1000", 1000, 1000);
         fs::rename(runtime + "/1000/tarnwick/lease.json", runtime + "/1000/kept.json");
         fs::create_symlink(runtime + "/1000/kept.json", runtime + "/1000/tarnwick/lease.json");
         owned(runtime + "/1000/tarnwick/lease.json", 1000, false);
       },
       letting},
  };
  for (const Case& c : cases) {
    fs::remove_all(runtime);
    fs::remove_all(elsewhere);
    fs::create_directory(runtime);
    c.plant();
    const auto status = start("--status");
    const auto ended = status->waitForExit();
    EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << c.what;
    EXPECT_EQ(status->standardOutput(), c.shown) << c.what;
  }
}

TEST_F(LinuxHelper, DaemonFollowsAUsersCopyUntilItLapses) {
  placeCopy("1000", 1000, 1000);
  const auto daemon = start("--daemon");
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake"));
  placeCopy("1000", 1000, 1000, -10);
  ASSERT_TRUE(daemon->waitForError("verdict: expired"));
  daemon->signal(SIGTERM);
  const auto ended = daemon->waitForExit();
  EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);

  const std::string log = daemon->standardError();
  const std::string copy = runtime + "/1000/tarnwick/lease.json";
  for (const std::string& line : std::vector<std::string>{
           "started, polling every 0s",
           "candidate " + (sandbox / "lease.json") + " exists=false readable=false trusted=false",
           "candidate " + copy + " exists=true readable=true trusted=true",
           std::string("cannot even list /home"),
           std::string("lid override on"),
           std::string("lid override off: expired"),
       })
    EXPECT_NE(log.find("] " + line + "\n"), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(testing::readFile(sandbox / "calls"),
            "-a disablesleep 0\n-a disablesleep 1\n-a disablesleep 0\n-a disablesleep 0\n");
}

// With a minute between polls, a user who logs in after the daemon started (the runtime folder,
// then the copy's folder, then the copy) and a copy that goes are each seen at once.
TEST_F(LinuxHelper, AUserFolderMadeLaterIsWatchedWithoutARestart) {
  const auto daemon = start("--daemon", "60");
  const auto soon = std::chrono::seconds(20);  // a third of the poll interval
  ASSERT_TRUE(daemon->waitForError("verdict: noLease", 1, soon));
  owned(runtime + "/1000", 1000, true);
  // A moment for the daemon to look at the new folder before the copy's folder appears in it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  placeCopy("1000", 1000, 1000);
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake", 1, soon));
  fs::remove(runtime + "/1000/tarnwick/lease.json");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease", 2, soon));
  daemon->signal(SIGTERM);
  const auto ended = daemon->waitForExit();
  EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
}

// The login manager makes a user's runtime folder, then mounts a file system on it: the copy's
// folder made in the mounted one still wakes the daemon long before its poll.
TEST_F(LinuxHelper, ARuntimeFolderMountedOnTheOneMadeForItIsWatched) {
  const auto daemon = start("--daemon", "60");
  const auto soon = std::chrono::seconds(20);  // a third of the poll interval
  ASSERT_TRUE(daemon->waitForError("verdict: noLease", 1, soon));
  const std::string folder = runtime + "/1000";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A moment for the daemon to look at the new folder, still root's, before the mount.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const testing::MountedTmpfs mounted(folder, "mode=0700,uid=1000,gid=1000");
  if (!mounted.error().empty()) GTEST_SKIP() << "cannot mount here: " << mounted.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  placeCopy("1000", 1000, 1000);
  EXPECT_TRUE(daemon->waitForError("verdict: keepAwake", 1, soon));
  daemon->signal(SIGTERM);
  const auto ended = daemon->waitForExit();
  EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
}

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// A file system that never answers at a user's runtime folder, at its copy's folder or at the copy
// holds nothing up: the fixed lease's end still ends the override, a stop is served at once (the
// wait is a bound, not a measure), and a daemon started with it in place serves a fixed lease. On
// the runtime folder itself it is reported as a user's doing.
TEST_F(LinuxHelper, AMountThatNeverAnswersAtAUsersCopyHoldsNothingUp) {
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: no file system that never answers";
  const auto fixedLease = [&](Seconds endsIn) {
    testing::writeFile(sandbox / "lease.json",
                       LidLease{currentInstant() + endsIn, currentInstant(), 0, false}.encode(),
                       0644);
  };
  for (const std::string inside : {"/1000", "/1000/tarnwick", "/1000/tarnwick/lease.json"}) {
    fs::remove_all(runtime);
    fs::create_directory(runtime);
    placeCopy("1000", 1000, 1000, -10);
    const std::string place = runtime + inside;
    const testing::StalledMount mount(place, 1000, inside.ends_with(".json"));
    ASSERT_EQ(mount.error(), "");
    fixedLease(2);
    const auto daemon = start("--daemon", "60");
    ASSERT_TRUE(daemon->waitForError("lid override on")) << place;
    if (inside == "/1000") {
      EXPECT_TRUE(daemon->waitForError(runtime + "/1000 is on a file system other than a tmpfs"));
    }
    EXPECT_TRUE(daemon->waitForError("lid override off: expired", 1, std::chrono::seconds(10)))
        << place;
    daemon->signal(SIGTERM);
    EXPECT_TRUE(exitedWith(daemon->waitForExit(std::chrono::seconds(2)), 0)) << place;

    fixedLease(3600);
    const auto restarted = start("--daemon", "60");
    EXPECT_TRUE(restarted->waitForError("verdict: keepAwake", 1, std::chrono::seconds(10)))
        << place;
    restarted->signal(SIGTERM);
    EXPECT_TRUE(exitedWith(restarted->waitForExit(std::chrono::seconds(2)), 0)) << place;
  }
}

// The inodes the inotify descriptors of process `pid` watch.
std::set<unsigned long> watchedInodes(pid_t pid) {
  std::set<unsigned long> inodes;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo")) {
    std::ifstream info(entry.path());
    // "inotify wd:1 ino:2a sdev:... mask:..."
    for (std::string line; std::getline(info, line);) {
      const std::string::size_type at = line.find(" ino:");
      if (line.starts_with("inotify ") && at != std::string::npos)
        inodes.insert(std::stoul(line.substr(at + 5), nullptr, 16));
    }
  }
  return inodes;
}

// A user's copy folder that is a link to another user's runtime folder: the daemon never watches
// what it leads to (which would show that user's activity in the daemon's wake-ups), only the
// linking user's own folder and the other user's copy folder, as always.
TEST_F(LinuxHelper, ALinkToAnotherUsersFolderIsNeverWatched) {
  placeCopy("1001", 1001, 1001);
  owned(runtime + "/1000", 1000, true);
  fs::create_directory_symlink(runtime + "/1001", runtime + "/1000/tarnwick");
  owned(runtime + "/1000/tarnwick", 1000, false);
  const auto daemon = start("--daemon", "60");
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake"));
  const auto inode = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<unsigned long>(status.st_ino);
  };
  EXPECT_TRUE(ChildProcess::eventually(
      [&] {
        const std::set<unsigned long> watched = watchedInodes(daemon->pid());
        return watched.contains(inode(runtime + "/1000")) &&
               watched.contains(inode(runtime + "/1001/tarnwick"));
      },
      std::chrono::seconds(10)));
  EXPECT_FALSE(watchedInodes(daemon->pid()).contains(inode(runtime + "/1001")));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
}

// The test-only program refuses a profile value it cannot use rather than run with another.
TEST(ProfileOptions, UnusableValuesAreRefused) {
  for (const char* option :
       {"--profile=Linux", "--profile=", "--trusted-owners=1000", "--trusted-owners=1000-",
        "--trusted-owners=a-b", "--copies=runtime"}) {
    const TempDir folder;
    ChildProcess helper({TARNWICK_LID_FOR_TESTS, option, "--status"}, folder.path());
    const auto ended = helper.waitForExit();
    EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 2) << option;
    EXPECT_EQ(helper.standardOutput(), "") << option;
  }
  const TempDir folder;
  ChildProcess helper(
      {TARNWICK_LID_FOR_TESTS, "--profile=linux", "--machine-name=the box",
       "--lease-file=" + (folder / "none"), "--runtime-root=" + (folder / "none"), "--status"},
      folder.path());
  ASSERT_TRUE(helper.waitForExit());
  EXPECT_EQ(helper.standardOutput(), "letting the box sleep: noLease\n");
}

}  // namespace
}  // namespace tarnwick
