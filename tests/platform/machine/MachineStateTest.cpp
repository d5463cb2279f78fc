// The machine's state read from process, display-connector and mount-table trees laid out in a
// temporary folder, and once from the real machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/machine/MachineState.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
using Names = std::vector<std::string>;

// What one process folder holds; an absent file is not written.
struct Process {
  // A string and not a number, so that a folder such as "self" can be laid out too.
  std::string pid;
  // No value and an empty string differ: the first leaves the file out, as when a process has
  // ended, the second writes an empty file.
  std::optional<std::string> commandLine = {};
  std::optional<std::string> shortName = {};
  std::optional<std::string> stat = {};
};

// Goes with an empty command line: with this line the short name is taken, while with the kernel
// thread's line below the process gives no name.
const std::string kUserStat = "4242 (name) S 1 4242 4242 0 -1 4194560 120 0 0 0\n";
const std::string kKernelThreadStat = "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0\n";

// The folders and files belong to the user running the test, which is why the tests ask for
// `getuid()` to find them and for another number to find none.
void layOutProcesses(const TempDir& proc, const std::vector<Process>& processes) {
  for (const Process& p : processes) {
    std::filesystem::create_directories(proc / p.pid);
    if (p.commandLine) testing::writeFile(proc / (p.pid + "/cmdline"), *p.commandLine);
    if (p.shortName) testing::writeFile(proc / (p.pid + "/comm"), *p.shortName);
    if (p.stat) testing::writeFile(proc / (p.pid + "/stat"), *p.stat);
  }
}

TEST(RunningApplications, NamesTheUsersProcessesByCommandLineElseShortName) {
  using namespace std::string_literals;
  // One process and the names it must give: a single one, or none when it is to be passed over.
  struct Case {
    const char* what;
    Process process;
    Names names;
  };
  // The `s` suffix keeps the NUL bytes inside the literals; a plain literal would end at the
  // first. The table also fixes where a name is cut. "/opt/My App/app" with further arguments
  // gives "app", so a space alone does not end the path. The unterminated "/opt/chrome/chrome
  // --type=renderer --dir=/a/b" gives "chrome", not the "b" after its last slash, and "sshd:
  // alice@pts/0" gives "sshd", not "0".
  const Case cases[] = {
      {"base name of the first argument",
       {"10", "/usr/bin/firefox\0-P\0work\0"s, "firefox\n"},
       {"firefox"}},
      {"a bare first argument", {"11", "python3\0script.py\0"s, "python3\n"}, {"python3"}},
      {"a folder name with a trailing slash", {"12", "/opt/tool/\0"s, "x\n"}, {"tool"}},
      {"a path with spaces and arguments", {"13", "/opt/My App/app\0--x\0"s, "app\n"}, {"app"}},
      {"no command line: the short name", {"14", ""s, "Web Content\n", kUserStat}, {"Web Content"}},
      {"an empty first argument", {"15", "\0--flag\0"s, "worker\n"}, {"worker"}},
      {"a title written over the command line",
       {"16", "sshd: alice@pts/0\0\0\0\0"s, "sshd\n"},
       {"sshd"}},
      {"a rewritten title without any terminator",
       {"17", "/opt/chrome/chrome --type=renderer --dir=/a/b"s, "chrome\n"},
       {"chrome"}},
      {"a kernel thread", {"18", ""s, "kworker/0:1\n", kKernelThreadStat}, {}},
      {"ended while read: no command line", {"19", std::nullopt, "gone\n", kUserStat}, {}},
      {"ended while read: no short name", {"20", ""s, std::nullopt, kUserStat}, {}},
      {"ended while read: no stat", {"21", ""s, "gone\n", std::nullopt}, {}},
      {"an empty short name", {"22", ""s, "\n", kUserStat}, {}},
      {"not a process", {"self", "/usr/bin/self\0"s, "self\n"}, {}},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so the result can only come from that one process.
    const TempDir proc;
    layOutProcesses(proc, {c.process});
    EXPECT_EQ(readRunningApplications(proc.path(), ::getuid()), c.names) << c.what;
  }
}

// Covers the list as a whole: order, repeats, owner and entries that are no process folders. No
// short name or stat is written, as a usable command line needs neither.
TEST(RunningApplications, ListsOnlyTheGivenUsersProcessFoldersSortedOnce) {
  using namespace std::string_literals;
  const TempDir proc;
  layOutProcesses(proc, {{"30", "/usr/bin/zsh\0"s, {}},
                         {"31", "/bin/zsh\0-l\0"s, {}},
                         {"32", "/usr/bin/code\0"s, {}}});
  // A link to a process folder and a plain file are not process folders.
  std::filesystem::create_directory_symlink(proc / "32", proc / "33");
  testing::writeFile(proc / "34", "/usr/bin/plain");
  // Two shells from different folders, /usr/bin/zsh and /bin/zsh, share a base name and appear
  // once; "code" comes first although its process number is the highest.
  EXPECT_EQ(readRunningApplications(proc.path(), ::getuid()), (Names{"code", "zsh"}));
  EXPECT_EQ(readRunningApplications(proc.path(), ::getuid() + 1), Names());
  // A missing process tree gives an empty list, not a failure.
  EXPECT_EQ(readRunningApplications(proc / "missing", ::getuid()), Names());
}

TEST(RunningApplications, BelievesOnlyFilesThatTheUserOwns) {
  // Only root may give a file to another user, so the test is skipped for anyone else.
  TARNWICK_SKIP_UNLESS_ROOT("give the process files to another owner");
  using namespace std::string_literals;
  // The folder is the user's but its files are another's, as when the process ends and its
  // number is taken between the two looks.
  const TempDir proc;
  const uid_t other = 4321;
  layOutProcesses(proc,
                  {{"50", "/usr/bin/mine\0"s, "mine\n"}, {"51", "/usr/bin/theirs\0"s, "x\n"}});
  // Only the command line changes hands; folder 51 stays the user's, so a check of the folder
  // alone would let "theirs" through. Its short name "x" must not step in either.
  ASSERT_EQ(::chown((proc / "51/cmdline").c_str(), other, other), 0);
  EXPECT_EQ(readRunningApplications(proc.path(), ::getuid()), Names{"mine"});
}

// Lays out connector folders whose names and status files decide the count together.
TEST(ExternalDisplays, CountsConnectedConnectorsButTheBuiltInPanel) {
  const TempDir drm;
  // Two of these count: card0-HDMI-A-1 and card1-DP-2. The eDP, LVDS and DSI connectors are
  // built-in panels, "disconnected" and "unknown" are not "connected", and the remaining names
  // lack a card number, a connector or its closing number, so their status does not matter.
  const std::pair<const char*, const char*> connectors[] = {
      {"card0-eDP-1", "connected\n"},    {"card0-LVDS-1", "connected\n"},
      {"card0-DSI-1", "connected\n"},    {"card0-HDMI-A-1", "connected\n"},
      {"card1-DP-2", "connected\n"},     {"card1-DP-3", "disconnected\n"},
      {"card1-DP-4", "unknown\n"},       {"card0", "connected\n"},
      {"renderD128", "connected\n"},     {"cardX-DP-1", "connected\n"},
      {"card0-HDMI-A-x", "connected\n"}, {"card0-VGA", "connected\n"},
  };
  for (const auto& [name, status] : connectors) {
    std::filesystem::create_directories(drm / name);
    testing::writeFile(drm / (std::string(name) + "/status"), status);
  }
  std::filesystem::create_directories(drm / "card2-DP-1");  // no status file
  EXPECT_EQ(countExternalDisplays(drm.path()), 2);
  EXPECT_EQ(countExternalDisplays(drm / "missing"), 0);
}

TEST(MachineState, ReadsAllThreePartsAndNothingFromMissingPlaces) {
  using namespace std::string_literals;
  const TempDir root;
  std::filesystem::create_directories(root / "proc");
  std::filesystem::create_directories(root / "drm/card0-DP-1");
  testing::writeFile(root / "drm/card0-DP-1/status", "connected\n");
  // The user name "alice" given in the roots below is what makes this mount one of the user's
  // volumes, "USB".
  testing::writeFile(root / "mountinfo",
                     "612 29 8:33 / /run/media/alice/USB rw shared:340 - vfat /dev/sdc1 rw\n");
  std::filesystem::create_directories(root / "proc/40");
  testing::writeFile(root / "proc/40/cmdline", "/usr/bin/vlc\0"s);
  const MachineRoots roots{root / "proc", root / "drm", root / "mountinfo", "alice"};
  // One program, one display and one volume, so each part shows up in its own field.
  EXPECT_EQ(readMachineState(roots, ::getuid()), (MachineState{{"vlc"}, 1, {"USB"}}));
  // A part switched off keeps its empty value while the other two are still read from the same
  // trees.
  EXPECT_EQ(readMachineState(roots, ::getuid(), {.runningApplications = false}),
            (MachineState{{}, 1, {"USB"}}));
  EXPECT_EQ(
      readMachineState(roots, ::getuid(), {.externalDisplays = false, .mountedVolumes = false}),
      (MachineState{{"vlc"}, 0, {}}));
  // None of the three paths exists; the result must equal a default state, with no error raised.
  const MachineRoots nowhere{root / "a", root / "b", root / "c", "alice"};
  EXPECT_EQ(readMachineState(nowhere, ::getuid()), MachineState());
}

TEST(MachineState, ReadsTheRealMachine) {
  // This test's own process is among the user's programs; the rest depends on the machine.
  const MachineState state = readMachineState(linuxMachineRoots(), ::getuid());
  const Names& names = state.runningApplications;
  // The name searched for is the base name of the test program, so it must change along with the
  // program. The search relies on sorted names, which the next check confirms.
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "TarnwickPlatformTests"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // How many displays are attached is unknown here, so only the lower bound can be asserted.
  EXPECT_GE(state.externalDisplayCount, 0);
  EXPECT_FALSE(userNameOf(::getuid()).empty());
}

}  // namespace
}  // namespace tarnwick
