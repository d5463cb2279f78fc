// The relay agent as a real process (the helper's test-only twin in relay mode), alone, with
// sockets handed over as the service manager hands them, and feeding a real daemon.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>

#include "core/lid/LeaseRelay.hpp"
#include "core/lid/LidLease.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"
#include "relay/RelayProtocol.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/RelayTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::contents;
using ::testing::ElementsAre;
using testing::eventually;
using testing::TempDir;
namespace fs = std::filesystem;

// Each name serves twice: as the file name of a socket the agent makes in its runtime directory,
// and as the name a handed-over descriptor carries in LISTEN_FDNAMES. The tests connect through
// either one and expect the same agent to answer.
const std::string kFirst = LeaseRelayService::name(LeaseRelayService::groups[0]);
const std::string kSecond = LeaseRelayService::name(LeaseRelayService::groups[1]);
const std::string kFromApp = "relaying the lease the app sends";

/// The messages of a log, each line checked for its time stamp.
std::vector<std::string> messages(const std::string& log) {
  // The only capture group is the text after the stamp, so "[2026-12-16T12:00:00Z] no lease to
  // relay" yields "no lease to relay". The expression is static because polling callers run this
  // many times.
  static const std::regex line(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] (.*))");
  std::vector<std::string> result;
  std::istringstream lines(log);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(text, match, line)) << text;
    // A line without a valid stamp leaves the match empty. It has already failed the test by then,
    // and is kept whole so that later comparisons show it.
    result.push_back(match.size() > 1 ? match[1].str() : text);
  }
  return result;
}

/// A user's home, the relay directory and a runtime directory, and the agent over them.
struct RelaySandbox {
  // The home is left out on purpose: placeInContainer() creates what it needs of it, and one test
  // puts a plain file in its place. The runtime directory's mode is replaced rather than left to
  // the umask, so it is exactly 0700.
  RelaySandbox() {
    fs::create_directory(relay);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  }

  // Keep --relay last: a test that needs more options inserts them just before the final element.
  std::vector<std::string> agentArguments() const {
    return {TARNWICK_LID_FOR_TESTS,         "--profile=macos",          "--relay-dir=" + relay,
            "--home=" + (sandbox / "home"), "--runtime-dir=" + runtime, "--relay"};
  }
  std::unique_ptr<ChildProcess> startAgent() const {
    return std::make_unique<ChildProcess>(agentArguments(), sandbox.path());
  }

  // Gives the path of the lease file itself, not of the container's folder, and creates nothing.
  std::string container(const std::string& name) const {
    return sandbox / ("home/Library/Group Containers/" + name + "/lease.json");
  }
  void placeInContainer(const std::string& name, const std::string& lease) const {
    fs::create_directories(fs::path(container(name)).parent_path());
    testing::replaceFile(container(name), lease);
  }

  std::string log() const {
    return testing::readFile(sandbox / "home/Library/Logs/TarnwickLid-relay.log");
  }
  // Waits until the message has appeared at least `times` times since the agent started.
  // Occurrences add up, so waiting for a second return to the same source needs 2; with 1 the
  // older line would satisfy it at once.
  bool logged(const std::string& message, int times = 1) const {
    return eventually([&] {
      const auto lines = messages(log());
      return std::count(lines.begin(), lines.end(), message) >= times;
    });
  }

  // The order of these members matters: each path is built from one declared above it, and the
  // temporary folder must exist first. For user id 501 the copy is relay/501.json.
  TempDir sandbox;
  std::string relay = sandbox / "relay";
  std::string runtime = sandbox / "run";
  std::string copy = relay + "/" + std::to_string(::getuid()) + ".json";
};

// Walks one agent through each change of source: container, app, silence, app again, revoke, and
// finally no lease at all. Each step waits for its log line before reading the copy, and the
// complete log is compared at the end.
TEST(RelayProcess, FollowsTheAppFallsBackAndLogsEachChangeOnce) {
  RelaySandbox s;
  s.placeInContainer("Q3M8TZ2KWD.group.orvu.tarnwick", testing::kLeaseA);
  // Different bytes from the first container's lease, so the copy's contents tell which of the two
  // was followed.
  s.placeInContainer("group.orvu.tarnwick", R"({"the":"second container"})");
  std::string first;  // the container the listing gives first
  // Directory order is up to the file system, so the test lists the folder itself to learn which
  // container comes first instead of assuming one. Nothing may be added to the folder afterwards,
  // or the order could change.
  DIR* listing = ::opendir((s.sandbox / "home/Library/Group Containers").c_str());
  while (const dirent* entry = ::readdir(listing))
    if (first.empty() && std::string_view(entry->d_name).ends_with("group.orvu.tarnwick"))
      first = entry->d_name;
  ::closedir(listing);
  const std::string fromFile = "relaying the lease from " + s.container(first);

  const auto agent = s.startAgent();
  ASSERT_TRUE(s.logged(fromFile));
  EXPECT_EQ(contents(s.copy), testing::readFile(s.container(first)));

  // The client stays connected to the end of the test, so the later return to the container comes
  // from the app's silence and not from a closed connection.
  Result<LeaseRelayClient> app = LeaseRelayClient::connect(s.runtime + "/" + kSecond);
  ASSERT_TRUE(app) << app.error().message();
  ASSERT_TRUE(app->relay(testing::kLeaseB));
  ASSERT_TRUE(s.logged(kFromApp));
  EXPECT_EQ(contents(s.copy), testing::kLeaseB);
  EXPECT_EQ(testing::fileMode(s.copy), 0600);

  // Silent for the limit: back to the container.
  ASSERT_TRUE(s.logged(fromFile, 2));
  EXPECT_EQ(contents(s.copy), testing::readFile(s.container(first)));

  // A revoke while the container still has a lease: copied again at the next pass.
  ASSERT_TRUE(app->relay(testing::kLeaseB));
  ASSERT_TRUE(s.logged(kFromApp, 2));
  ASSERT_TRUE(app->revoke());
  // The third line for the same source: one from the start, one after the silence, and one after
  // this revoke.
  ASSERT_TRUE(s.logged(fromFile, 3));
  EXPECT_EQ(contents(s.copy), testing::readFile(s.container(first)));

  // The container the agent does not follow goes first: a pass between the two removals must not
  // find it alone.
  const std::string other =
      first == "group.orvu.tarnwick" ? "Q3M8TZ2KWD.group.orvu.tarnwick" : "group.orvu.tarnwick";
  fs::remove(s.container(other));
  fs::remove(s.container(first));
  ASSERT_TRUE(s.logged("no lease to relay"));
  EXPECT_FALSE(testing::exists(s.copy));

  // ElementsAre wants exactly these eight lines in this order. An agent that logged its source on
  // every pass, and not only on a change, would fail here.
  EXPECT_THAT(messages(s.log()),
              ElementsAre("relay started for uid " + std::to_string(::getuid()) + " -> " + s.copy,
                          "listening on " + kFirst + ", " + kSecond, fromFile, kFromApp, fromFile,
                          kFromApp, fromFile, "no lease to relay"));
  // With its log file open, the agent writes nothing to standard error.
  EXPECT_EQ(agent->standardError(), "");
}

/// Starts `argv` the way the service manager starts a socket-activated service: `sockets` as
/// descriptors 3, 4, … named by LISTEN_FDNAMES, LISTEN_PID its own process id.
pid_t startActivated(const std::vector<std::string>& argv, const std::vector<int>& sockets,
                     const std::string& names, const std::string& errorFile) {
  // Only the child goes on past the next line. The caller gets the process id and has to end and
  // reap the process itself.
  const pid_t child = ::fork();
  if (child != 0) return child;
  // Two rounds, because a source may already sit on a target number. With sockets {4, 3}, copying
  // 4 straight onto 3 would close the second socket before its turn; parking both at 100 and 101
  // first keeps them. dup2 also leaves the close-on-exec flag off on the new descriptors, so they
  // survive execv.
  for (std::size_t i = 0; i < sockets.size(); ++i) ::dup2(sockets[i], 100 + static_cast<int>(i));
  for (std::size_t i = 0; i < sockets.size(); ++i)
    ::dup2(100 + static_cast<int>(i), 3 + static_cast<int>(i));
  // LISTEN_PID has to be set here in the child, since it names the process that is to use the
  // sockets; execv keeps the process id, so the value still holds for the agent.
  const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(error, STDERR_FILENO);
  ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
  ::setenv("LISTEN_FDS", std::to_string(sockets.size()).c_str(), 1);
  ::setenv("LISTEN_FDNAMES", names.c_str(), 1);
  // The pointers borrow from `argv`, which must outlive the call to execv. The cast is there
  // because execv takes pointers to non-const characters; the list must end in a null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

TEST(RelayProcess, ServesHandedOverSocketsAndLogsToStandardErrorWithoutItsLogFile) {
  RelaySandbox s;
  // With a file where a folder is needed, opening the log below it fails with "Not a directory",
  // and the messages go to standard error.
  testing::writeFile(s.sandbox / "home", "a file where the home should be");
  TempDir manager;
  // Both sockets lie outside the runtime directory, so a client connecting to "handed" can reach
  // the agent only through the inherited descriptor.
  const UniqueFd handed = listenAt(manager / "handed").value();
  const UniqueFd unknown = listenAt(manager / "unknown").value();

  const std::string errors = s.sandbox / "stderr";
  // The socket with the unknown name goes first, as descriptor 3, and the one to be served second,
  // as descriptor 4. An agent that went by position instead of by name would serve the wrong one.
  const pid_t agent = startActivated(s.agentArguments(), {unknown.get(), handed.get()},
                                     "other.relay:" + kSecond, errors);
  const auto stop = [agent] {
    ::kill(agent, SIGKILL);
    ::waitpid(agent, nullptr, 0);
  };
  const std::string listening = "listening on " + kFirst + ", " + kSecond;
  // Outcomes are kept in variables and asserted only after stop(): a failing ASSERT returns from
  // the test at once and would leave the agent running.
  const bool started = eventually([&] {
    const auto lines = messages(testing::readFile(errors));
    return std::find(lines.begin(), lines.end(), listening) != lines.end();
  });
  Result<LeaseRelayClient> app = LeaseRelayClient::connect(manager / "handed");
  const bool sent = app && app->relay(testing::kLeaseA);
  const bool relayed = sent && eventually([&] { return contents(s.copy) == testing::kLeaseA; });
  stop();

  ASSERT_TRUE(started);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(relayed);
  // A socket's file outlives a killed process, so this can still be checked after stop().
  EXPECT_TRUE(testing::exists(s.runtime + "/" + kFirst));
  EXPECT_FALSE(testing::exists(s.runtime + "/" + kSecond)) << "the handed-over socket serves it";
  const std::vector<std::string> lines = messages(testing::readFile(errors));
  // Guards the indexing below, which reads up to lines[2].
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "cannot open the relay log " + (s.sandbox / "home") +
                          "/Library/Logs/TarnwickLid-relay.log: Not a directory");
  EXPECT_EQ(lines[2], listening);
}

TEST(RelayProcess, ALeaseSentToTheAgentReachesTheDaemonAndARevokeWithdrawsIt) {
  RelaySandbox s;
  // A made-up mains supply that is online, so the daemon's verdict does not depend on the machine
  // running the test.
  fs::create_directories(s.sandbox / "power/AC");
  testing::writeFile(s.sandbox / "power/AC/uevent",
                     "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
  // Stands in for the real tool and appends its arguments to a file, one line per call.
  testing::writeFile(s.sandbox / "tool",
                     "#!/bin/sh\necho \"$*\" >> '" + (s.sandbox / "calls") + "'\n", 0755);
  TempDir daemonFolder;
  ChildProcess daemon(
      {TARNWICK_LID_FOR_TESTS, "--profile=macos", "--lease-file=" + (s.sandbox / "lease.json"),
       "--relay-dir=" + s.relay, "--users-dir=" + s.sandbox.path(),
       "--tool=" + (s.sandbox / "tool"), "--power-supplies=" + (s.sandbox / "power"),
       "--poll-interval=0.1", "--daemon"},
      daemonFolder.path());
  const auto agent = s.startAgent();
  // Both processes must have settled on having no lease before one is sent, so that the override
  // seen later can only come from it.
  ASSERT_TRUE(s.logged("no lease to relay"));
  ASSERT_TRUE(daemon.waitForError("verdict: noLease"));

  // The companion app's stand-in: a lease good for an hour, then its withdrawal.
  const Instant now = currentInstant();
  testing::writeFile(s.sandbox / "lease", LidLease{now + 3600, now, 0, false}.encode());
  TempDir sender;
  // True only if the tool exited by itself with status 0; a timeout or death by a signal counts as
  // failure. The variable set through env points the tool at this agent's runtime directory
  // without touching the test's own environment.
  const auto send = [&](std::vector<std::string> message) {
    std::vector<std::string> argv{"/usr/bin/env", "XDG_RUNTIME_DIR=" + s.runtime,
                                  TARNWICK_RELAY_SEND};
    argv.insert(argv.end(), message.begin(), message.end());
    ChildProcess tool(argv, sender.path());
    const auto status = tool.waitForExit();
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  };
  ASSERT_TRUE(send({"relay", s.sandbox / "lease"}));
  ASSERT_TRUE(daemon.waitForError("lid override on"));
  EXPECT_TRUE(s.logged(kFromApp));

  ASSERT_TRUE(send({"--service=" + kSecond, "revoke"}));
  ASSERT_TRUE(daemon.waitForError("lid override off: noLease"));
  EXPECT_FALSE(testing::exists(s.copy));
  daemon.signal(SIGTERM);
  ASSERT_TRUE(daemon.waitForExit());
  // The single 1 belongs to the lease. The 0 before it was set while there was no lease, and the
  // two after it cover the withdrawal and the daemon's end. The file is read only after the daemon
  // has exited, so the last call is in it.
  EXPECT_EQ(testing::readFile(s.sandbox / "calls"),
            "-a disablesleep 0\n-a disablesleep 1\n-a disablesleep 0\n-a disablesleep 0\n");
}

// Under systemd the agent's standard error is the journal: each line goes there with its priority
// and no time stamp, and to the log file as everywhere.
TEST(RelayProcess, UnderTheJournalLinesGoToItAndToTheLogFile) {
  RelaySandbox s;
  // systemd puts the device and inode of the journal's stream in JOURNAL_STREAM, and a program
  // compares them with its own standard error. The value must therefore describe the very file the
  // child's standard error goes to.
  std::vector<std::string> argv{"/usr/bin/env",
                                "JOURNAL_STREAM=" + testing::journalStreamAt(s.sandbox / "stderr")};
  for (const std::string& argument : s.agentArguments()) argv.push_back(argument);
  ChildProcess agent(argv, s.sandbox.path());
  ASSERT_TRUE(s.logged("no lease to relay"));
  ASSERT_TRUE(agent.waitForError("<6>no lease to relay\n"));
  const std::string started =
      "relay started for uid " + std::to_string(::getuid()) + " -> " + s.copy;
  EXPECT_EQ(messages(s.log())[0], started);
  // Searching backwards from position 0 can match only at the start, so this checks that the line
  // is the first one, priority included.
  EXPECT_EQ(agent.standardError().rfind("<6>" + started + "\n", 0), 0u) << agent.standardError();

  // container() returns the lease file's path, so this makes a folder named lease.json. Reading it
  // fails, and the message comes at syslog's warning level, 4, instead of the informational 6.
  fs::create_directories(s.container("group.orvu.tarnwick"));  // a lease that is a folder
  ASSERT_TRUE(agent.waitForError("<4>lease at "));
  // Each time stamp opens with a bracket, so the absence of one shows that no line carried a
  // stamp.
  EXPECT_EQ(agent.standardError().find('['), std::string::npos) << agent.standardError();
}

// The Linux profile end to end: the agent keeps its copy in its own runtime folder, logs and reads
// the app's lease in the XDG default folders of its home, and hands the lease to the daemon over
// the daemon's socket.
TEST(RelayProcess, LinuxProfileAgentHandsItsLeaseToTheDaemon) {
  TempDir s;
  const std::string uid = std::to_string(::getuid());
  const std::string runtime = s / ("run/" + uid);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(s / "power/AC");
  testing::writeFile(s / "power/AC/uevent", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
  testing::writeFile(s / "tool", "#!/bin/sh\nexit 0\n", 0755);
  const std::string home = s / "home";
  const std::string appLease = home + "/.local/share/tarnwick/lease.json";
  const std::string copy = runtime + "/tarnwick/lease.json";
  const std::string socket = s / "lid.socket";

  TempDir daemonFolder;
  // The daemon and the agent both run as the test's user, so the range of accepted owners is that
  // one id, such as 1000-1000.
  ChildProcess daemon(
      {TARNWICK_LID_FOR_TESTS, "--profile=linux", "--lease-file=" + (s / "lease.json"),
       "--handover-socket=" + socket, "--trusted-owners=" + uid + "-" + uid, "--users-dir=" + home,
       "--tool=" + (s / "tool"), "--power-supplies=" + (s / "power"), "--poll-interval=0.1",
       "--daemon"},
      daemonFolder.path());
  ASSERT_TRUE(daemon.waitForError("verdict: noLease"));
  TempDir agentFolder;
  // Unsetting both variables makes the agent fall back to .local/state and .local/share under the
  // given home, whatever the environment of the test run holds.
  ChildProcess agent({"/usr/bin/env", "-u", "XDG_STATE_HOME", "-u", "XDG_DATA_HOME",
                      TARNWICK_LID_FOR_TESTS, "--profile=linux", "--home=" + home,
                      "--runtime-dir=" + runtime, "--handover-socket=" + socket, "--relay"},
                     agentFolder.path());
  const auto logged = [&](const std::string& message) {
    return eventually([&] {
      const auto lines = messages(testing::readFile(home + "/.local/state/tarnwick/relay.log"));
      return std::find(lines.begin(), lines.end(), message) != lines.end();
    });
  };
  ASSERT_TRUE(logged("relay started for uid " + uid + " -> " + copy));
  ASSERT_TRUE(logged("no lease to relay"));
  ASSERT_TRUE(logged("handing the lease to the daemon at " + socket));

  fs::create_directories(fs::path(appLease).parent_path());
  const Instant now = currentInstant();
  testing::replaceFile(appLease, LidLease{now + 3600, now, 0, false}.encode());
  ASSERT_TRUE(logged("relaying the lease from " + appLease));
  ASSERT_TRUE(daemon.waitForError("lid override on"));
  EXPECT_EQ(contents(copy), testing::readFile(appLease));
  EXPECT_EQ(testing::fileMode(copy), 0600);
  EXPECT_EQ(testing::fileMode(runtime + "/tarnwick"), 0700);

  fs::remove(appLease);
  ASSERT_TRUE(logged("no lease to relay"));
  ASSERT_TRUE(daemon.waitForError("lid override off: noLease"));
  EXPECT_FALSE(testing::exists(copy));

  // A copy folder others may read is not the user's private one: the agent will not write there.
  fs::permissions(runtime + "/tarnwick", fs::perms(0755), fs::perm_options::replace);
  // The lease made earlier is still good, its hour having barely begun, so only the folder's mode
  // can keep it from being copied.
  testing::replaceFile(appLease, LidLease{now + 3600, now, 0, false}.encode());
  ASSERT_TRUE(logged("cannot write " + copy + ": Operation not permitted"));
  EXPECT_FALSE(testing::exists(copy));
  daemon.signal(SIGTERM);
  EXPECT_TRUE(daemon.waitForExit());
}

TEST(RelayProcess, HandsItsLeaseToTheDaemonsSocketAndEndsAtATerminationSignal) {
  RelaySandbox s;
  const std::string socket = s.sandbox / "lid.socket";
  const UniqueFd listener = listenAt(socket).value();
  std::vector<std::string> arguments = s.agentArguments();
  // Inserted before the last argument, so that --relay stays at the end.
  arguments.insert(arguments.end() - 1, {"--copies=handed-over", "--handover-socket=" + socket});
  ChildProcess agent(arguments, s.sandbox.path());

  // The daemon's side: the frames of one connection, each waited for.
  pollfd waiting{listener.get(), POLLIN, 0};
  // The poll bounds the wait to 30 seconds; accept4 alone would block for good if the agent never
  // connected.
  ASSERT_EQ(::poll(&waiting, 1, 30000), 1);
  const UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  FrameReader reader;
  const auto nextFrame = [&]() -> std::optional<Frame> {
    for (;;) {
      // Frames already buffered are handed out before any wait: one read may bring in two, and
      // polling first would then wait for bytes that have already arrived. A timeout, a closed
      // connection or a read error gives no value, which fails the caller's comparison.
      if (auto frame = reader.next()) return frame;
      pollfd readable{connection.get(), POLLIN, 0};
      char bytes[4096];
      if (::poll(&readable, 1, 30000) != 1) return std::nullopt;
      const ssize_t count = ::read(connection.get(), bytes, sizeof bytes);
      if (count <= 0) return std::nullopt;
      reader.append(std::string_view(bytes, static_cast<std::size_t>(count)));
    }
  };
  // No lease at first; then the one the app sends, handed over before the copy in the runtime
  // folder is written, which then holds it too.
  EXPECT_EQ(nextFrame(), (Frame{std::string(kRevokeSelector), ""}));
  Result<LeaseRelayClient> app = LeaseRelayClient::connect(s.runtime + "/" + kFirst);
  ASSERT_TRUE(app) << app.error().message();
  ASSERT_TRUE(app->relay(testing::kLeaseA));
  EXPECT_EQ(nextFrame(), (Frame{std::string(kRelaySelector), testing::kLeaseA}));
  EXPECT_TRUE(
      eventually([&] { return contents(s.runtime + "/tarnwick/lease.json") == testing::kLeaseA; }));
  EXPECT_TRUE(s.logged("handing the lease to the daemon at " + socket));

  agent.signal(SIGTERM);
  const std::optional<int> status = agent.waitForExit();
  ASSERT_TRUE(status);
  // An exit with status 0 shows that the agent handled the signal; under the default action it
  // would count as killed, and WIFEXITED would be false.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace tarnwick
