// The companion end to end as real processes on a private system bus: the command, the service, the
// relay agent and the daemon (test-only twins where paths must point into the sandbox), with the
// stand-in login manager holding the locks and a sandbox standing in for /sys and /proc.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <span>
#include <thread>

#include "companion/CompanionSettings.hpp"
#include "companion/CompanionWire.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/Request.hpp"
#include "support/PrivateBus.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::PrivateBus;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kCompanionIdle =
    "inhibit \"idle\" \"Tarnwick\" \"keeping awake: a session runs\" \"block\"";
const std::string kTriggerIdle =
    "inhibit \"idle\" \"Tarnwick\" \"keeping awake: a trigger holds\" \"block\"";
const std::string kCompanionReleased = "released \"Tarnwick\"";
const std::string kLid =
    "inhibit \"sleep:handle-lid-switch\" \"Tarnwick Lid\" \"a closed-lid lease is held\" "
    "\"block\"";
const std::string kLidReleased = "released \"Tarnwick Lid\"";
const std::string kServiceName(kCompanionServiceName);

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

/// One user's machine in a folder: runtime directory, XDG folders, power supplies, display
/// connectors, an empty process folder and mount table.
struct CompanionSandbox : ::testing::Test {
  TempDir sandbox;
  const std::string uid = std::to_string(::getuid());
  const std::string runtime = sandbox / ("run/" + uid);
  const std::string power = sandbox / "power";
  const std::string connector = sandbox / "drm/card0-HDMI-A-1";

  std::vector<std::string> environment() const {
    return {"/usr/bin/env",
            "XDG_RUNTIME_DIR=" + runtime,
            "HOME=" + (sandbox / "home"),
            "XDG_CONFIG_HOME=" + (sandbox / "config"),
            "XDG_STATE_HOME=" + (sandbox / "state"),
            "XDG_DATA_HOME=" + (sandbox / "data"),
            "TZ=UTC"};
  }

  CompanionSandbox() {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(sandbox / "home");
    fs::create_directories(sandbox / "proc");
    fs::create_directories(connector);
    testing::writeFile(connector + "/status", "disconnected\n");
    testing::writeFile(sandbox / "mountinfo", "");
    fs::create_directories(power + "/AC");
    fs::create_directories(power + "/BAT0");
    plug(true, 80);
    CompanionSettings settings = CompanionSettings::defaults();
    settings.keepAwakeWithLidClosed = true;
    settings.lease = {.minimumBatteryPercent = 0, .requiresPowerAdapter = false};
    settings.batteryRule = {.isEnabled = true, .stopBelowPercent = 20, .stopOnBattery = false};
    settings.triggers = {Trigger::externalDisplayConnected()};
    fs::create_directories(sandbox / "config/tarnwick");
    testing::writeFile(sandbox / "config/tarnwick/settings.json", settings.toJson().dump());
  }

  void plug(bool online, int percent) const {
    testing::replaceFile(
        power + "/AC/uevent",
        std::string("POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=") + (online ? "1" : "0") + "\n");
    testing::replaceFile(power + "/BAT0/uevent",
                         "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                         "POWER_SUPPLY_CAPACITY=" +
                             std::to_string(percent) + "\n");
  }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> argv,
                                      const std::string& name) const {
    fs::create_directories(sandbox / name);
    return std::make_unique<ChildProcess>(argv, sandbox / name);
  }

  std::unique_ptr<ChildProcess> startService() const {
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(),
                {TARNWICK_COMPANION_FOR_TESTS, "--power-supplies=" + power,
                 "--drm=" + (sandbox / "drm"), "--proc=" + (sandbox / "proc"),
                 "--mountinfo=" + (sandbox / "mountinfo"), "--poll-interval=0.2", "--serve"});
    return start(argv, "service");
  }

  std::unique_ptr<ChildProcess> startAgent() const {
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(),
                {TARNWICK_LID_FOR_TESTS, "--profile=linux", "--home=" + (sandbox / "home"),
                 "--runtime-dir=" + runtime, "--relay"});
    return start(argv, "agent");
  }

  std::unique_ptr<ChildProcess> startDaemon() const {
    return start({TARNWICK_LID_FOR_TESTS, "--profile=linux", "--lease-file=" + (sandbox / "lease"),
                  "--runtime-root=" + (sandbox / "run"), "--trusted-owners=" + uid + "-" + uid,
                  "--users-dir=" + (sandbox / "home"), "--power-supplies=" + power,
                  "--poll-interval=0.1", "--logind", "--daemon"},
                 "daemon");
  }

  /// The whole chain on its bus: daemon, relay agent and service, the last two ready.
  struct Chain {
    std::unique_ptr<ChildProcess> daemon, agent, service;
  };
  Chain startChain() const {
    Chain chain{startDaemon(), startAgent(), startService()};
    EXPECT_TRUE(chain.service->waitForError("serving as tarnwick-companion"));
    EXPECT_TRUE(chain.daemon->waitForError("verdict: noLease"));
    return chain;
  }

  /// Runs `tarnwick` with `arguments`; its standard output, or a failure with its status.
  std::string command(const std::vector<std::string>& arguments, int expected = 0) const {
    std::vector<std::string> argv = environment();
    argv.push_back(TARNWICK_COMMAND);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const TempDir folder;
    ChildProcess run(argv, folder.path());
    const auto status = run.waitForExit();
    EXPECT_TRUE(exitedWith(status, expected)) << arguments.front() << ": " << run.standardError();
    return run.standardOutput() + run.standardError();
  }
};

TEST_F(CompanionSandbox, TheCommandKeepsAwakeWithTheLidClosedUntilDeactivated) {
  EXPECT_EQ(
      command({"--status"}, 1),
      "The tarnwick service is not running; start it with: systemctl --user start tarnwick\n");
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const Chain chain = startChain();
  const auto& daemon = chain.daemon;
  const auto& service = chain.service;

  const std::string activated = command({"--activate", "--minutes=1"});
  EXPECT_TRUE(activated.starts_with("Keeping awake until ")) << activated;
  EXPECT_NE(activated.find("(1 min left)"), std::string::npos) << activated;
  EXPECT_NE(activated.find("lid lease granted"), std::string::npos) << activated;
  ASSERT_TRUE(bus.waitForEvent(kCompanionIdle)) << bus.events();
  ASSERT_TRUE(bus.waitForEvent(kLid)) << bus.events() << daemon->standardError();
  EXPECT_NE(command({"--status"}).find("lid lease granted to the closed-lid helper"),
            std::string::npos);

  const std::string deactivated = command({"tarnwick://deactivate"});
  EXPECT_TRUE(deactivated.starts_with("Not keeping awake.\n")) << deactivated;
  ASSERT_TRUE(bus.waitForEvent(kCompanionReleased));
  ASSERT_TRUE(bus.waitForEvent(kLidReleased));
  ASSERT_TRUE(daemon->waitForError("lid override off: noLease"));

  // The service ends its lease and locks at a termination signal; the session waits for its return.
  command({"--on"});
  ASSERT_TRUE(bus.waitForEvent(kLid, 2));
  service->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(service->waitForExit(), 0));
  ASSERT_TRUE(bus.waitForEvent(kCompanionReleased, 2));
  ASSERT_TRUE(bus.waitForEvent(kLidReleased, 2));
  const auto again = startService();
  ASSERT_TRUE(again->waitForError("session resumed"));
  ASSERT_TRUE(bus.waitForEvent(kLid, 3));
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake until you deactivate it.\n"));
  command({"--off"});
  ASSERT_TRUE(bus.waitForEvent(kLidReleased, 3));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(daemon->waitForExit());
}

TEST_F(CompanionSandbox, AnExternalDisplayKeepsAwakeWhileConnected) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  testing::replaceFile(connector + "/status", "connected\n");
  ASSERT_TRUE(bus.waitForEvent(kTriggerIdle)) << bus.events();
  EXPECT_TRUE(
      command({"--status"})
          .starts_with("Keeping awake: a trigger holds (an external display is connected).\n"));
  testing::replaceFile(connector + "/status", "disconnected\n");
  ASSERT_TRUE(bus.waitForEvent(kCompanionReleased));
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
}

// What is not a message of the service closes that connection unanswered, and changes nothing.
TEST_F(CompanionSandbox, MessagesThatAreNotCommandsAreRefused) {
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  const std::string socket = runtime + "/" + std::string(kCompanionServiceName);
  struct Case {
    std::string selector;
    std::string payload;
  };
  const Case cases[] = {
      {"command", "{\"command\":\"activate\"}"},
      {"command", "{\"command\":\"stop\"}"},
      {"command", "not json"},
      {"settings", "extra"},
      {"relay:", "{}"},
  };
  for (const Case& c : cases) {
    const Result<Frame> answer = request(socket, c.selector, c.payload, std::chrono::seconds(20));
    ASSERT_FALSE(answer) << c.selector << " " << c.payload;
    EXPECT_EQ(answer.error().code, std::errc::connection_reset) << answer.error().message();
  }
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
}

// A socket whose server closes every connection unanswered, as the service does for a peer of
// another user: the command says so and exits with 1, never killed by a broken pipe.
TEST_F(CompanionSandbox, ARefusedCommandIsSaidAndExitsWith1) {
  Listeners listeners = openListeners(std::span<const std::string>(&kServiceName, 1), {},
                                      runtime.c_str(), ::getuid());
  ASSERT_EQ(listeners.open.size(), 1u);
  const int listener = listeners.open.front().socket.get();
  std::atomic<bool> done = false;
  std::thread closer([&] {
    while (!done) {
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 50) == 1) UniqueFd(::accept(listener, nullptr, nullptr));
    }
  });
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--status"}, {"--activate", "--hours=1"}}) {
    EXPECT_EQ(command(arguments, 1),
              "The tarnwick service refused the command: it closed the connection without an "
              "answer (it serves only its own user, and only commands of its own version).\n");
  }
  done = true;
  closer.join();
}

// `tarnwick run` keeps awake while its command runs and exits with the command's status; the
// session ends with the command, with a termination signal passed on to it, and with `tarnwick`
// itself killed, unless another command replaced it meanwhile.
TEST_F(CompanionSandbox, RunKeepsAwakeWhileTheCommandRuns) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  const std::string tarnwick = TARNWICK_COMMAND;
  const std::string inside = sandbox / "inside.json";
  const auto shell = [](const std::string& script) {
    return std::vector<std::string>{"run", "--minutes=5", "--", "/bin/sh", "-c", script};
  };

  command(shell(tarnwick + " --status --json > " + inside + "; exit 3"), 3);
  const Json during = Json::parse(testing::readFile(inside));
  EXPECT_EQ(during["awake"], true) << during;
  EXPECT_EQ(during["reason"], "manual");
  EXPECT_LE(during["secondsLeft"].get<double>(), 300);
  ASSERT_TRUE(bus.waitForEvent(kCompanionIdle)) << bus.events();
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
  ASSERT_TRUE(bus.waitForEvent(kCompanionReleased)) << bus.events();

  // A session started meanwhile by another command outlives the run.
  command(shell(tarnwick + " --activate --hours=1 > /dev/null"));
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake until "))
      << service->standardError();
  command({"--off"});

  // A termination signal reaches the command; `tarnwick` killed ends the session by itself.
  const std::string pidFile = sandbox / "pid";
  for (const int signal : {SIGTERM, SIGKILL}) {
    std::filesystem::remove(pidFile);
    std::vector<std::string> argv = environment();
    argv.push_back(TARNWICK_COMMAND);
    const std::vector<std::string> run = shell("echo $$ > " + pidFile + "; exec sleep 60");
    argv.insert(argv.end(), run.begin(), run.end());
    const TempDir folder;
    ChildProcess running(argv, folder.path());
    ASSERT_TRUE(testing::eventually([&] { return testing::exists(pidFile); }));
    ASSERT_TRUE(testing::eventually([&] { return command({"--status"}).starts_with("Keeping"); }));
    running.signal(signal);
    const auto status = running.waitForExit();
    const pid_t sleeper = std::stoi(testing::readFile(pidFile));
    if (signal == SIGTERM) {
      EXPECT_TRUE(exitedWith(status, 128 + SIGTERM)) << running.standardError();
      EXPECT_NE(::kill(sleeper, 0), 0) << "the command outlived the signal";
    } else {
      ::kill(sleeper, SIGKILL);
    }
    EXPECT_TRUE(testing::eventually([&] {
      return command({"--status"}).starts_with("Not keeping awake.\n");
    })) << service->standardError();
  }
  EXPECT_EQ(command({"run", "--", "/nonexistent/program"}, 127),
            "tarnwick: cannot run /nonexistent/program: No such file or directory\n");
}

TEST_F(CompanionSandbox, ABatteryBelowTheRulesFloorEndsTheSession) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const Chain chain = startChain();
  plug(false, 21);
  command({"--activate", "--hours=2"});
  ASSERT_TRUE(bus.waitForEvent(kLid));
  plug(false, 19);
  ASSERT_TRUE(bus.waitForEvent(kCompanionReleased));
  ASSERT_TRUE(bus.waitForEvent(kLidReleased));
  ASSERT_TRUE(chain.service->waitForError("session ended: stoppedByBattery"));
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake: the battery rule stops it.\n"));
  // Plugged in again: the ended session stays ended.
  plug(true, 19);
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake: the battery rule ended the"));
}

}  // namespace
}  // namespace tarnwick
