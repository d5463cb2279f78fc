// The helper as a real process in a sandbox, with a stand-in for the power-management tool that
// records its arguments and exits as told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "core/lid/LidLease.hpp"
#include "lid/HelperModes.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kOff = "-a disablesleep 0\n";
const std::string kOn = "-a disablesleep 1\n";
const std::string kFailure = "could not set the override; is this running as root?";

struct HelperProcess : ::testing::Test {
  TempDir sandbox;
  const std::string relay = sandbox / "relay";

  HelperProcess() {
    fs::create_directory(relay);
    fs::create_directories(sandbox / "power/AC");
    testing::writeFile(sandbox / "power/AC/uevent",
                       "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    // The stand-in tool: "hang" or "fail" in the file tool-<last argument> says how to end.
    testing::writeFile(sandbox / "tool",
                       "#!/bin/sh\n"
                       "cd '" +
                           sandbox.path() +
                           "'\n"
                           "echo \"$*\" >> calls\n"
                           "case \"$(cat tool-$3 2>/dev/null)\" in\n"
                           "  hang) echo $$ > hung; exec sleep 600 ;;\n"
                           "  fail) exit 1 ;;\n"
                           "  slow) echo $$ > slow; sleep 1; echo \"$* done\" >> calls ;;\n"
                           "esac\n",
                       0755);
  }

  void toolWill(const char* how, const char* onArgument) const {
    testing::writeFile(sandbox / (std::string("tool-") + onArgument), how);
  }
  std::string calls() const { return testing::readFile(sandbox / "calls"); }

  // The relayed copy's name: this user's id, as the relay agent names it.
  std::string copyPath() const { return relay + "/" + std::to_string(::geteuid()) + ".json"; }

  // A lease lasting an hour from now with a fresh heartbeat (or one `beatAgo` seconds old), placed
  // as this user's relayed copy.
  void placeLease(Seconds endsIn = 3600, Seconds beatAgo = 0) const {
    const LidLease lease{currentInstant() + endsIn, currentInstant() + -beatAgo, 0, false};
    testing::replaceFile(copyPath(), lease.encode(), 0600);
  }

  // The program with `arguments`, its environment's variables set as env(1) sets them, or
  // `environment` ("NAME=value") added.
  std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments,
                                      const std::string& pollInterval = "0.1",
                                      const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> argv{"/usr/bin/env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(),
                {TARNWICK_LID_FOR_TESTS, "--profile=macos",
                 "--lease-file=" + (sandbox / "lease.json"), "--relay-dir=" + relay,
                 "--users-dir=" + (sandbox / "Users"), "--tool=" + (sandbox / "tool"),
                 "--power-supplies=" + (sandbox / "power"), "--poll-interval=" + pollInterval});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, sandbox.path());
  }
};

// The messages of the log lines, each checked for the time stamp.
std::vector<std::string> messages(const std::string& log) {
  static const std::regex line(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] (.*))");
  std::vector<std::string> result;
  std::size_t at = 0;
  for (std::size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    std::smatch match;
    const std::string text = log.substr(at, end - at);
    EXPECT_TRUE(std::regex_match(text, match, line)) << text;
    result.push_back(match.size() > 1 ? match[1].str() : text);
  }
  EXPECT_EQ(at, log.size()) << "unterminated line";
  return result;
}

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST_F(HelperProcess, OneShotModes) {
  struct Case {
    std::vector<std::string> arguments;
    bool lease;
    const char* toolFailsOff;
    std::string output;
    std::vector<std::string> log;
    std::string calls;
    int status;
  };
  const std::string usage =
      "Tarnwick Lid, the privileged part of closed-lid support.\n\n"
      "  --daemon   run the poll loop as root (launchd calls this)\n"
      "  --relay    copy the lease out of the group container (LaunchAgent)\n"
      "  --status   print what it would do right now\n"
      "  --revert   clear the override and exit\n";
  const Case cases[] = {
      {{}, false, "", usage, {}, "", 2},
      {{"--STATUS", "--daemons"}, false, "", usage, {}, "", 2},
      {{"--status"}, false, "", "letting the Mac sleep: noLease\n", {}, "", 0},
      {{"--status"}, true, "", "keeping the Mac awake with the lid closed\n", {}, "", 0},
      {{"--daemon", "--status"},
       true,
       "",
       "keeping the Mac awake with the lid closed\n",
       {},
       "",
       0},
      {{"--status", "--revert"}, true, "", "", {"override cleared"}, kOff, 0},
      {{"--revert"}, false, "fail", "", {"override cleared"}, kOff, 0},
  };
  for (const Case& c : cases) {
    fs::remove(sandbox / "calls");
    fs::remove(copyPath());
    fs::remove(sandbox / "tool-0");
    if (c.lease) placeLease();
    if (*c.toolFailsOff) toolWill(c.toolFailsOff, "0");
    const auto helper = start(c.arguments);
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    EXPECT_TRUE(exitedWith(helper->waitForExit(), c.status)) << shown;
    EXPECT_EQ(helper->standardOutput(), c.output) << shown;
    EXPECT_EQ(messages(helper->standardError()), c.log) << shown;
    EXPECT_EQ(calls(), c.calls) << shown;
  }
}

TEST_F(HelperProcess, FirstVerdictNoLeaseAndATerminationDuringTheLongPause) {
  testing::writeFile(copyPath(), "not a lease", 0600);
  const auto daemon = start({"--daemon"}, "100000");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
  EXPECT_EQ(
      messages(daemon->standardError()),
      (std::vector<std::string>{
          "started, polling every 100000s",
          "candidate " + (sandbox / "lease.json") + " exists=false readable=false trusted=false",
          "candidate " + copyPath() + " exists=true readable=true trusted=true",
          "cannot even list /Users",
          "verdict: noLease",
      }));
  EXPECT_EQ(calls(), kOff + kOff);
  EXPECT_EQ(daemon->standardOutput(), "");
}

// Entry names anyone may choose reach the diagnosis escaped: a line feed and a terminal escape in
// a name forge no line of their own.
TEST_F(HelperProcess, EntryNamesInTheDiagnosisAreEscaped) {
  testing::writeFile(relay + "/x\n[2026-12-16T12:00:00Z] verdict: keepAwake\x1b[2J\xc2\x9b.json",
                     "{}", 0600);
  const auto daemon = start({"--daemon"}, "100000");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
  EXPECT_EQ(
      messages(daemon->standardError()),
      (std::vector<std::string>{
          "started, polling every 100000s",
          "candidate " + (sandbox / "lease.json") + " exists=false readable=false trusted=false",
          "candidate " + relay +
              "/x\\n[2026-12-16T12:00:00Z] verdict: keepAwake\\x1b[2J\\xc2\\x9b.json "
              "exists=true readable=false trusted=false",
          "cannot even list /Users",
          "verdict: noLease",
      }));
}

TEST_F(HelperProcess, FailingSwitchIsLoggedEveryPollAndTheVerdictOnce) {
  fs::create_directory(sandbox / "Users");
  toolWill("fail", "1");
  placeLease();
  const auto daemon = start({"--daemon"});
  ASSERT_TRUE(daemon->waitForError(kFailure, 3));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));

  // The exact sequence per poll is the in-process tests' business; here the real tool's failure
  // shows as the failure line, and the stop still switches the override off.
  const std::vector<std::string> log = messages(daemon->standardError());
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[3], kFailure);  // after the start line and the two candidates
  EXPECT_EQ(log[4], "verdict: keepAwake");
  for (std::size_t i = 5; i < log.size(); ++i) EXPECT_EQ(log[i], kFailure) << i;
  const std::string recorded = calls();
  const int attempts = ChildProcess::occurrences(recorded, kOn);
  EXPECT_GE(attempts, 3) << recorded;
  std::string expected = kOff;
  for (int i = 0; i < attempts; ++i) expected += kOn;
  EXPECT_EQ(recorded, expected + kOff);
}

// Standard error that is the journal's stream takes each line with its priority in place of the
// time stamp; a JOURNAL_STREAM naming another file (standard error redirected) leaves the lines as
// they are.
TEST_F(HelperProcess, LinesInTheJournalCarryTheirPriorityInPlaceOfTheTime) {
  fs::create_directory(sandbox / "Users");
  toolWill("fail", "1");
  placeLease();
  for (const bool journal : {true, false}) {
    const std::string stream = testing::journalStreamAt(sandbox / (journal ? "stderr" : "other"));
    const auto daemon = start({"--daemon"}, "0.1", {"JOURNAL_STREAM=" + stream});
    ASSERT_TRUE(daemon->waitForError(kFailure));
    ASSERT_TRUE(daemon->waitForError("verdict: keepAwake"));
    daemon->signal(SIGTERM);
    EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
    const std::string log = daemon->standardError();
    if (!journal) {
      EXPECT_EQ(messages(log)[0], "started, polling every 0s");
      continue;
    }
    const std::string lines[] = {"<6>started, polling every 0s\n", "<4>" + kFailure + "\n",
                                 "<6>verdict: keepAwake\n"};
    for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find('['), std::string::npos) << log;
  }
}

TEST_F(HelperProcess, OnThenExpiredThenNoLease) {
  fs::create_directory(sandbox / "Users");
  placeLease();
  const auto daemon = start({"--daemon"});
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake"));
  placeLease(-10);
  ASSERT_TRUE(daemon->waitForError("verdict: expired"));
  fs::remove(copyPath());
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));

  std::vector<std::string> log = messages(daemon->standardError());
  ASSERT_EQ(log.size(), 8u);
  log.erase(log.begin(), log.begin() + 3);
  EXPECT_EQ(log, (std::vector<std::string>{"lid override on", "verdict: keepAwake",
                                           "lid override off: expired", "verdict: expired",
                                           "verdict: noLease"}));
  EXPECT_EQ(calls(), kOff + kOn + kOff + kOff);
}

// With a minute between polls, every verdict below comes long before a poll would: a copy that
// appears or goes wakes the daemon at once, and so do the instants the lease expires and its
// heartbeat turns stale. The lines are the usual ones, in the usual order.
TEST_F(HelperProcess, ChangesAndDeadlinesWakeTheDaemonBeforeThePoll) {
  fs::create_directory(sandbox / "Users");
  const auto daemon = start({"--daemon"}, "60");
  const auto soon = std::chrono::seconds(20);  // a third of the poll interval
  ASSERT_TRUE(daemon->waitForError("verdict: noLease", 1, soon));
  placeLease();
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake", 1, soon));
  fs::remove(copyPath());
  ASSERT_TRUE(daemon->waitForError("verdict: noLease", 2, soon));
  // Whole seconds in the file: the lease ends one to two seconds from now.
  placeLease(2);
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake", 2, soon));
  ASSERT_TRUE(daemon->waitForError("verdict: expired", 1, soon));
  // A heartbeat 44 seconds old turns stale within a second or two.
  placeLease(3600, 44);
  ASSERT_TRUE(daemon->waitForError("verdict: appStoppedResponding", 1, soon));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));

  std::vector<std::string> log = messages(daemon->standardError());
  // After the start line and the fixed file's candidate line (no copy yet).
  ASSERT_GE(log.size(), 2u);
  log.erase(log.begin(), log.begin() + 2);
  // A switch-on within a second of a switch-off waits, and then comes after its verdict.
  for (std::size_t i = 0; i + 1 < log.size(); ++i)
    if (log[i] == "verdict: keepAwake" && log[i + 1] == "lid override on")
      std::swap(log[i], log[i + 1]);
  std::vector<std::string> expected{
      "verdict: noLease",          "lid override on",           "verdict: keepAwake",
      "lid override off: noLease", "verdict: noLease",          "lid override on",
      "verdict: keepAwake",        "lid override off: expired", "verdict: expired"};
  // The last lease is read while its heartbeat still passes (on, then off at the instant; or, the
  // switch-on waiting, only its verdict), or on a slow machine only after.
  if (log.size() == expected.size() + 2)
    expected.emplace_back("verdict: keepAwake");
  else if (log.size() > expected.size() + 2)
    expected.insert(expected.end(), {"lid override on", "verdict: keepAwake",
                                     "lid override off: appStoppedResponding"});
  expected.emplace_back("verdict: appStoppedResponding");
  EXPECT_EQ(log, expected);
}

// A second of changes as fast as one process makes them costs the watching daemon a handful of
// polls, not one a change: the waits between the reads they cause double while they keep coming.
TEST_F(HelperProcess, AStormOfChangesCostsAFewPolls) {
  fs::create_directory(sandbox / "Users");
  const auto daemon = start({"--daemon", "--report-polls"}, "60");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  const std::string churn = relay + "/churn";
  int changes = 0;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
       std::chrono::steady_clock::now() < end; ++changes)
    testing::writeFile(churn, std::to_string(changes), 0600);
  daemon->signal(SIGTERM);
  ASSERT_TRUE(exitedWith(daemon->waitForExit(), 0));
  const std::string log = daemon->standardError();
  const std::string::size_type at = log.rfind("polls: ");
  ASSERT_NE(at, std::string::npos) << log;
  const int polls = std::stoi(log.substr(at + 7));
  EXPECT_LE(polls, 30) << changes << " changes";
}

// With too few descriptors left for a folder watch (the standard streams, the lease folder, the
// signals and the power supplies' events take the six), the daemon polls on and says why, once.
TEST_F(HelperProcess, AFolderWatchThatCannotBeOpenedIsLoggedOnce) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' runtime tests memory through a pipe of its own, which six descriptors leave no
  // room for: it would report a fault that is not there.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  fs::create_directory(sandbox / "Users");
  // Descriptors 3 to 5 are the helper's to use: one left open by whatever runs the tests (ctest
  // keeps its log open across the start of each test) would take one of them, so a shell closes
  // them before the limit is set.
  std::vector<std::string> argv{"/bin/sh", "-c",
                                "exec 3>&- 4>&- 5>&- /usr/bin/prlimit --nofile=6 -- \"$@\"", "sh"};
  const std::vector<std::string> helper{TARNWICK_LID_FOR_TESTS,
                                        "--profile=macos",
                                        "--lease-file=" + (sandbox / "lease.json"),
                                        "--relay-dir=" + relay,
                                        "--users-dir=" + (sandbox / "Users"),
                                        "--tool=" + (sandbox / "tool"),
                                        "--power-supplies=" + (sandbox / "power"),
                                        "--poll-interval=0.05",
                                        "--daemon"};
  argv.insert(argv.end(), helper.begin(), helper.end());
  ChildProcess limited(argv, sandbox.path());
  ASSERT_TRUE(limited.waitForError("cannot watch the lease folders (")) << limited.standardError();
  // Many polls later, still the one line.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  limited.signal(SIGTERM);
  EXPECT_TRUE(exitedWith(limited.waitForExit(), 0));
  EXPECT_EQ(ChildProcess::occurrences(limited.standardError(), "cannot watch the lease folders ("),
            1)
      << limited.standardError();
}

TEST_F(HelperProcess, EachTerminationSignalSwitchesTheOverrideOffAndExitsZero) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove(sandbox / "calls");
    placeLease();
    const auto daemon = start({"--daemon"});
    ASSERT_TRUE(daemon->waitForError("verdict: keepAwake")) << signal;
    daemon->signal(signal);
    EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0)) << signal;
    EXPECT_EQ(calls(), kOff + kOn + kOff) << signal;
  }
}

TEST_F(HelperProcess, TerminationWhileTheToolHangsKillsItAndSwitchesOff) {
  toolWill("hang", "1");
  placeLease();
  const auto daemon = start({"--daemon"});
  ASSERT_TRUE(ChildProcess::eventually([&] { return fs::exists(sandbox / "hung"); },
                                       std::chrono::seconds(30)));
  const pid_t hung = std::stoi(testing::readFile(sandbox / "hung"));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
  EXPECT_EQ(calls(), kOff + kOn + kOff);
  EXPECT_EQ(messages(daemon->standardError()).back(), "cannot even list /Users");
  // The daemon reaped the hung tool before it exited.
  EXPECT_EQ(::kill(hung, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// Once the daemon is stopping, more termination signals neither cut the switch-off on the way out
// short nor end the process before it: the stand-in records its run completing, then the daemon
// exits 0.
TEST_F(HelperProcess, MoreTerminationSignalsDuringTheSwitchOffOnTheWayOutWaitForIt) {
  fs::create_directory(sandbox / "Users");
  struct Case {
    int first;
    std::vector<int> then;
  };
  for (const Case& c : {Case{SIGTERM, {SIGTERM}}, Case{SIGTERM, {SIGHUP}}, Case{SIGINT, {SIGTERM}},
                        Case{SIGTERM, {SIGTERM, SIGINT, SIGHUP, SIGTERM}}}) {
    const std::string shown = std::to_string(c.first) + " then " + std::to_string(c.then.size());
    fs::remove(sandbox / "calls");
    fs::remove(sandbox / "slow");
    fs::remove(sandbox / "tool-0");
    placeLease();
    const auto daemon = start({"--daemon"});
    ASSERT_TRUE(daemon->waitForError("verdict: keepAwake")) << shown;
    // From now on the switch-off takes a second: the one at start is behind.
    toolWill("slow", "0");
    daemon->signal(c.first);
    ASSERT_TRUE(ChildProcess::eventually([&] { return fs::exists(sandbox / "slow"); },
                                         std::chrono::seconds(30)))
        << shown;
    for (const int signal : c.then) daemon->signal(signal);
    EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0)) << shown;
    EXPECT_EQ(calls(), kOff + kOn + kOff + "-a disablesleep 0 done\n") << shown;
  }
}

// A switch-off on the way out that never ends is given up on after its limit: the daemon kills
// and reaps it and still exits 0, whatever signals come meanwhile.
TEST_F(HelperProcess, AStuckSwitchOffOnTheWayOutIsGivenUpOnAfterItsLimit) {
  placeLease();
  const auto daemon = start({"--daemon"});
  ASSERT_TRUE(daemon->waitForError("verdict: keepAwake"));
  toolWill("hang", "0");
  daemon->signal(SIGTERM);
  ASSERT_TRUE(ChildProcess::eventually([&] { return fs::exists(sandbox / "hung"); },
                                       std::chrono::seconds(30)));
  const pid_t hung = std::stoi(testing::readFile(sandbox / "hung"));
  daemon->signal(SIGTERM);
  daemon->signal(SIGINT);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(std::chrono::seconds(60)), 0));
  EXPECT_EQ(calls(), kOff + kOn + kOff);
  EXPECT_EQ(::kill(hung, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// The shipped program has this build's profile, Linux's: its fixed lease file is the first
// candidate. Its sleep override may be out of reach here; the interval and the stop do not depend
// on it.
TEST(ShippedHelper, FixedIntervalAndCleanStop) {
  const TempDir folder;
  ChildProcess daemon({TARNWICK_LID, "--daemon"}, folder.path());
  ASSERT_TRUE(daemon.waitForError("verdict: "));
  daemon.signal(SIGTERM);
  ASSERT_TRUE(exitedWith(daemon.waitForExit(), 0));
  const std::vector<std::string> log = messages(daemon.standardError());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "started, polling every 5s");
  // Where the daemon's socket cannot be made here, a line says so before the candidates.
  const std::size_t candidates = log[1].starts_with("cannot listen on /run/tarnwick/lid.socket ");
  ASSERT_GT(log.size(), candidates + 1);
  EXPECT_TRUE(log[candidates + 1].starts_with("candidate /etc/tarnwick/lease.json "))
      << log[candidates + 1];
}

}  // namespace
}  // namespace tarnwick
