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

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "platform/ipc/Listener.hpp"
#include "platform/ipc/Request.hpp"
#include "support/PrivateBus.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::PrivateBus;
using testing::PrivateDaemon;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kCompanionIdle =
    "inhibit \"idle\" \"Tarnwick\" \"keeping awake: a session runs\" \"block\"";
const std::string kTriggerIdle =
    "inhibit \"idle\" \"Tarnwick\" \"keeping awake: a trigger holds\" \"block\"";
const std::string kCompanionReleased = "released \"Tarnwick\"";
const std::string kRunIdle = "inhibit \"idle\" \"Tarnwick\" \"keeping awake: running ";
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
    // No desktop of the machine's: a test that wants a session bus starts its own.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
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

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                      const std::string& name) const {
    fs::create_directories(sandbox / name);
    return std::make_unique<ChildProcess>(argv, sandbox / name);
  }

  /// The service, polling every `pollInterval` seconds, with `options` besides.
  std::unique_ptr<ChildProcess> startService(const std::string& pollInterval = "0.2",
                                             const std::vector<std::string>& options = {}) const {
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(),
                {TARNWICK_COMPANION_FOR_TESTS, "--power-supplies=" + power,
                 "--drm=" + (sandbox / "drm"), "--proc=" + (sandbox / "proc"),
                 "--mountinfo=" + (sandbox / "mountinfo"), "--poll-interval=" + pollInterval});
    argv.insert(argv.end(), options.begin(), options.end());
    argv.emplace_back("--serve");
    return start(argv, "service");
  }

  std::unique_ptr<ChildProcess> startAgent() const {
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), {TARNWICK_LID_FOR_TESTS, "--profile=linux",
                             "--home=" + (sandbox / "home"), "--runtime-dir=" + runtime,
                             "--handover-socket=" + (sandbox / "lid.socket"), "--relay"});
    return start(argv, "agent");
  }

  std::unique_ptr<ChildProcess> startDaemon() const {
    return start({TARNWICK_LID_FOR_TESTS, "--profile=linux", "--lease-file=" + (sandbox / "lease"),
                  "--handover-socket=" + (sandbox / "lid.socket"),
                  "--trusted-owners=" + uid + "-" + uid, "--users-dir=" + (sandbox / "home"),
                  "--power-supplies=" + power, "--poll-interval=0.1", "--logind", "--daemon"},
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

  /// Runs `tarnwick` with `arguments`, and `settings` ("LANGUAGE=de") added to its environment;
  /// its standard output, or a failure with its status.
  std::string command(const std::vector<std::string>& arguments, int expected = 0,
                      const std::vector<std::string>& settings = {}) const {
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.emplace_back(TARNWICK_COMMAND);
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
  const std::string held = command({"--status"});
  EXPECT_NE(held.find("lid lease granted to the closed-lid helper"), std::string::npos) << held;
  // The login manager acts on this lid (the helper's own lock passed over): nothing of the
  // desktop's is changed, and a lid closed during the lease locks the session.
  EXPECT_NE(held.find("The login manager acts on the lid"), std::string::npos) << held;
  bus.flipLid();
  ASSERT_TRUE(bus.waitForEvent("lock c1")) << bus.events() << service->standardError();
  bus.flipLid();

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

/// The real gnome-session, headless, on the session bus named by DBUS_SESSION_BUS_ADDRESS: a
/// session of no components, with no autostart folder of the machine's.
struct GnomeSession {
  static constexpr const char* kProgram = "/usr/bin/gnome-session";
  TempDir folder;
  std::unique_ptr<ChildProcess> process;

  GnomeSession() {
    fs::create_directories(folder / "config/gnome-session/sessions");
    fs::create_directories(folder / "autostart");
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "run");
    testing::writeFile(folder / "config/gnome-session/sessions/tarnwick-test.session",
                       "[GNOME Session]\nName=Tarnwick test\nRequiredComponents=\n");
    process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/env", "XDG_CONFIG_HOME=" + (folder / "config"),
                                 "HOME=" + (folder / "home"), "XDG_RUNTIME_DIR=" + (folder / "run"),
                                 kProgram, "--builtin", "--session=tarnwick-test",
                                 "--autostart=" + (folder / "autostart")},
        folder.path());
  }

  /// The session's IsInhibited(flags), asked through dbus-send; nothing when it did not answer.
  static std::optional<bool> isInhibited(unsigned flags) {
    const TempDir asked;
    ChildProcess send({"/usr/bin/dbus-send", "--session", "--print-reply=literal",
                       "--dest=org.gnome.SessionManager", "/org/gnome/SessionManager",
                       "org.gnome.SessionManager.IsInhibited", "uint32:" + std::to_string(flags)},
                      asked.path());
    const auto status = send.waitForExit();
    if (!exitedWith(status, 0)) return std::nullopt;
    return send.standardOutput().find("boolean true") != std::string::npos;
  }

  /// Waits until idle (8) and suspend (4) read as `idle` and `suspend`.
  static bool inhibitsEventually(bool idle, bool suspend) {
    return ChildProcess::eventually(
        [&] { return isInhibited(8) == idle && isInhibited(4) == suspend; },
        std::chrono::seconds(10));
  }
};

/// The private system bus with the stand-in login manager (the session manager wants one too), and
/// a private session bus.
struct DesktopBuses {
  explicit DesktopBuses(const std::vector<testing::ActivatableService>& services = {})
      : session("session", "DBUS_SESSION_BUS_ADDRESS", services) {}

  PrivateBus system{TARNWICK_STAND_IN_LOGIND};
  PrivateDaemon session;

  bool up() const { return system.up() && session.up(); }
  std::string startError() const { return system.startError() + session.startError(); }
};

/// One of the desktop's services as stand-in-desktop.py plays it, on the session bus.
struct StandInDesktop {
  enum class Start { now, byTheBus };

  TempDir folder;
  std::vector<std::string> argv;
  /// Unset while the bus is to start it.
  std::unique_ptr<ChildProcess> process;

  explicit StandInDesktop(const std::string& service, bool refuse = false, Start start = Start::now)
      : argv{"/usr/bin/python3", TARNWICK_STAND_IN_DESKTOP, service,
             "--events=" + (folder / "events")} {
    if (refuse) argv.emplace_back("--refuse");
    if (start == Start::now) process = std::make_unique<ChildProcess>(argv, folder.path());
  }

  /// The command line, for the bus's service file.
  std::string commandLine() const {
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
    return line;
  }
  std::string events() const { return testing::readFile(folder / "events"); }
  /// Waits until the stand-in has written a line starting with `line` `times` times.
  bool waitForEvent(const std::string& line, int times = 1) const {
    return ChildProcess::eventually(
        [&] { return ChildProcess::occurrences("\n" + events(), "\n" + line) >= times; },
        std::chrono::seconds(10));
  }
};

const std::string kSessionReason =
    "\"tarnwick\" \"Keeping the computer awake for the session you started\"";

// The screen saver keeps the display on and the power manager keeps the system from suspending,
// each with its own cookie, from the start of a session to its end, and no longer than the service.
TEST_F(CompanionSandbox, TheDesktopsScreenSaverAndPowerManagerHoldWhileASessionRuns) {
  const DesktopBuses buses;
  ASSERT_TRUE(buses.up()) << buses.startError();
  const StandInDesktop screenSaver("screensaver");
  const StandInDesktop powerManager("power");
  ASSERT_TRUE(screenSaver.waitForEvent("ready") && powerManager.waitForEvent("ready"));
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));

  const std::string activated = command({"--activate", "--minutes=5"});
  EXPECT_NE(activated.find("Inhibitors in force: the desktop's screen saver and power manager and "
                           "the system (the desktop's idle and suspend inhibitors; the login "
                           "manager's idle lock)."),
            std::string::npos)
      << activated;
  ASSERT_TRUE(screenSaver.waitForEvent("inhibit screensaver " + kSessionReason + " 1000"))
      << screenSaver.events();
  ASSERT_TRUE(powerManager.waitForEvent("inhibit power " + kSessionReason + " 1000"));
  command({"--deactivate"});
  EXPECT_TRUE(screenSaver.waitForEvent("released screensaver 1000"));
  EXPECT_TRUE(powerManager.waitForEvent("released power 1000"));

  command({"--on"});
  ASSERT_TRUE(powerManager.waitForEvent("inhibit power " + kSessionReason + " 2000"));
  service->signal(SIGKILL);
  EXPECT_TRUE(screenSaver.waitForEvent("ended screensaver 2000"));
  EXPECT_TRUE(powerManager.waitForEvent("ended power 2000"));
  EXPECT_EQ(ChildProcess::occurrences(screenSaver.events() + powerManager.events(), "refused"), 0);
}

// A power manager that crashes and comes back is asked again as soon as it owns its name, and a
// GNOME session that starts takes over from the row below; the poll is far off, so the bus's own
// word wakes the service.
TEST_F(CompanionSandbox, TheInhibitorsFollowTheDesktopsServicesAsTheyComeAndGo) {
  const DesktopBuses buses;
  ASSERT_TRUE(buses.up()) << buses.startError();
  const StandInDesktop screenSaver("screensaver");
  auto powerManager = std::make_unique<StandInDesktop>("power");
  ASSERT_TRUE(screenSaver.waitForEvent("ready") && powerManager->waitForEvent("ready"));
  const auto service = startService("60");
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  command({"--on"});
  ASSERT_TRUE(powerManager->waitForEvent("inhibit power"));

  powerManager->process->signal(SIGKILL);
  powerManager->process->waitForExit();
  powerManager = std::make_unique<StandInDesktop>("power");
  EXPECT_TRUE(powerManager->waitForEvent("inhibit power " + kSessionReason))
      << powerManager->events() << service->standardError();

  if (!fs::exists(GnomeSession::kProgram)) GTEST_SKIP() << "gnome-session-bin is not installed";
  const GnomeSession gnome;
  EXPECT_TRUE(GnomeSession::inhibitsEventually(true, true)) << service->standardError();
  EXPECT_TRUE(screenSaver.waitForEvent("released screensaver"));
  EXPECT_TRUE(powerManager->waitForEvent("released power"));
  EXPECT_NE(command({"--status"}).find("the GNOME session and the system"), std::string::npos);
}

// Where only the portal answers, started by the bus on demand, it holds each kind with a request of
// its own, closed at the end; a desktop that refuses is shown as refusing, and logged once.
TEST_F(CompanionSandbox, ThePortalAnswersLastAndARefusalIsShown) {
  const StandInDesktop portal("portal", false, StandInDesktop::Start::byTheBus);
  const DesktopBuses buses({{"org.freedesktop.portal.Desktop", portal.commandLine()}});
  ASSERT_TRUE(buses.up()) << buses.startError();
  {
    const auto service = startService();
    ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
    command({"--on"});
    const std::string request = "/org/freedesktop/portal/desktop/request/";
    ASSERT_TRUE(portal.waitForEvent(
        "inhibit portal \"\" \"Keeping the computer awake for the session you started\" 8:" +
        request + "1"))
        << portal.events();
    ASSERT_TRUE(
        portal.waitForEvent("inhibit portal \"\" \"Keeping the computer awake for the "
                            "session you started\" 4:" +
                            request + "2"));
    EXPECT_NE(command({"--status"}).find("the desktop portal and the system"), std::string::npos);
    command({"--off"});
    EXPECT_TRUE(portal.waitForEvent("released portal 8:" + request + "1"));
    EXPECT_TRUE(portal.waitForEvent("released portal 4:" + request + "2"));
  }

  const StandInDesktop refusing("screensaver", /*refuse=*/true);
  ASSERT_TRUE(refusing.waitForEvent("ready"));
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  command({"--on"});
  ASSERT_TRUE(refusing.waitForEvent("refused screensaver"));
  const std::string status = command({"--status"});
  EXPECT_NE(status.find("Inhibitors in force: the system only (the login manager's idle lock). The "
                        "desktop refused: Inhibit of org.freedesktop.ScreenSaver "
                        "(org.freedesktop.DBus.Error.AccessDenied: "
                        "inhibitors are refused here)"),
            std::string::npos)
      << status;
  EXPECT_EQ(ChildProcess::occurrences(service->standardError(), "the desktop refused"), 1)
      << service->standardError();
}

// The real session manager keeps exactly the kinds the policy asks for in force during a session,
// and none once it ends: deactivated, or the service ended by SIGTERM or SIGKILL.
TEST_F(CompanionSandbox, TheRealGnomeSessionIsInhibitedExactlyWhileASessionRuns) {
  if (!fs::exists(GnomeSession::kProgram)) GTEST_SKIP() << "gnome-session-bin is not installed";
  const DesktopBuses buses;
  ASSERT_TRUE(buses.up()) << buses.startError();
  const GnomeSession gnome;
  ASSERT_TRUE(ChildProcess::eventually([] { return GnomeSession::isInhibited(8).has_value(); },
                                       std::chrono::seconds(20)))
      << gnome.process->standardError();
  auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));

  const std::string activated = command({"--activate", "--minutes=5"});
  EXPECT_TRUE(GnomeSession::inhibitsEventually(true, true)) << service->standardError();
  EXPECT_NE(activated.find("Inhibitors in force: the GNOME session and the system (the desktop's "
                           "idle and suspend inhibitors; the login manager's idle lock)."),
            std::string::npos)
      << activated;
  command({"--deactivate"});
  EXPECT_TRUE(GnomeSession::inhibitsEventually(false, false));

  // Keeping the system alone awake asks for no idle inhibitor of the display.
  CompanionSettings systemOnly = CompanionSettings::defaults();
  systemOnly.policy.mode = AwakeMode::systemOnly;
  testing::replaceFile(sandbox / "config/tarnwick/settings.json", systemOnly.toJson().dump());
  command({"--on"});
  EXPECT_TRUE(GnomeSession::inhibitsEventually(false, true));
  service->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(service->waitForExit(), 0));
  EXPECT_TRUE(GnomeSession::inhibitsEventually(false, false));

  // The session resumes with the next service; killed, it holds nothing either.
  service = startService();
  EXPECT_TRUE(GnomeSession::inhibitsEventually(false, true)) << service->standardError();
  service->signal(SIGKILL);
  service->waitForExit();
  EXPECT_TRUE(GnomeSession::inhibitsEventually(false, false));
}

/// A program of the session's own that owns the GNOME session's name without being its manager,
/// answering as hostile-session-manager.py is told (slow, silent, flapping, believable).
struct HostileSessionManager {
  TempDir folder;
  ChildProcess process;
  explicit HostileSessionManager(const std::string& mode)
      : process({"/usr/bin/python3", TARNWICK_HOSTILE_SESSION_MANAGER, mode}, folder.path()) {}
  bool ready() const {
    return ChildProcess::eventually([&] { return process.standardOutput() == "ready\n"; },
                                    std::chrono::seconds(10));
  }
};

// Whatever the owner of the GNOME session's name does (answering after 8 s, never, or taking and
// dropping the name in a loop), commands are answered from the state in force at once and the lid
// lease's heartbeat keeps its beat. The bounds are generous: they tell apart "at once" from a
// loop held up for the desktop's call timeout of 5 s.
TEST_F(CompanionSandbox, AHostileSessionManagerHoldsUpNeitherCommandsNorTheLidLease) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kAtOnce = std::chrono::milliseconds(2000);
  constexpr auto kHeartbeatGap = std::chrono::milliseconds(3000);
  const std::string lease = sandbox / "data/tarnwick/lease.json";
  for (const std::string mode : {"slow", "silent", "flapping"}) {
    SCOPED_TRACE(mode);
    fs::remove(lease);
    const DesktopBuses buses;
    ASSERT_TRUE(buses.up()) << buses.startError();
    const HostileSessionManager owner(mode);
    ASSERT_TRUE(owner.ready()) << owner.process.standardError();
    const auto service = startService("0.2", {"--heartbeat-interval=1"});
    ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));

    const auto timed = [&](const std::vector<std::string>& arguments) {
      const Clock::time_point start = Clock::now();
      const std::string said = command(arguments);
      EXPECT_LT(Clock::now() - start, kAtOnce) << arguments.front() << ": " << said;
      return said;
    };
    const Clock::time_point activated = Clock::now();
    EXPECT_TRUE(timed({"--activate", "--minutes=5"}).starts_with("Keeping awake until "));

    // The lease file is rewritten at each heartbeat: the longest pause between two rewrites.
    std::atomic<bool> watching = true;
    Clock::duration longestGap{};
    std::thread heartbeats([&] {
      std::string last;
      Clock::time_point lastChange = activated;
      while (watching) {
        std::string now = fs::exists(lease) ? testing::readFile(lease) : std::string();
        if (!now.empty() && now != last) {
          longestGap = std::max(longestGap, Clock::now() - lastChange);
          lastChange = Clock::now();
          last = std::move(now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      longestGap = std::max(longestGap, Clock::now() - lastChange);
    });
    for (int look = 0; look < 8; ++look) {
      EXPECT_NE(timed({"--status"}).find("Keeping awake until "), std::string::npos);
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    watching = false;
    heartbeats.join();
    EXPECT_LT(longestGap, kHeartbeatGap) << service->standardError();
    command({"--deactivate"});
  }
}

// An owner of the GNOME session's name that is not the session's manager may hand out cookies and
// say they are in force: it is shown as what it says, never as the session's own word.
TEST_F(CompanionSandbox, ASessionManagerNameOwnedByAnotherProgramIsShownAsWhatItSays) {
  const DesktopBuses buses;
  ASSERT_TRUE(buses.up()) << buses.startError();
  const HostileSessionManager owner("believable");
  ASSERT_TRUE(owner.ready()) << owner.process.standardError();
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  command({"--on"});
  EXPECT_TRUE(ChildProcess::eventually(
      [&] {
        return command({"--status"})
                   .find(
                       "Inhibitors in force: the GNOME session (as the session "
                       "manager reports) and the system") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << command({"--status"});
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

// The command answers in the language LANGUAGE names, from the catalogues the build compiled, and
// in English where no catalogue of that language is found; the JSON form stays as scripts read it.
TEST_F(CompanionSandbox, TheCommandAnswersInThePersonsLanguage) {
  const std::string catalogues = "TARNWICK_LOCALEDIR=" TARNWICK_LOCALE_TREE;
  const std::vector<std::string> german{"LANGUAGE=de", catalogues};
  EXPECT_EQ(command({"--status"}, 1, german),
            "Der tarnwick-Dienst läuft nicht; starten Sie ihn mit: systemctl --user start "
            "tarnwick\n");
  const std::string english =
      "The tarnwick service is not running; start it with: systemctl --user start tarnwick\n";
  EXPECT_EQ(command({"--status"}, 1, {"LANGUAGE=sv", catalogues}), english);
  EXPECT_EQ(command({"--status"}, 1, {"LANGUAGE=de", "TARNWICK_LOCALEDIR=" + (sandbox / "none")}),
            english);
  EXPECT_EQ(command({"--status", "--json"}, 1, german), command({"--status", "--json"}, 1));

  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  EXPECT_TRUE(command({"--status"}, 0, german).starts_with("Kein Wachhalten.\n"));
  const std::string activated = command({"--activate", "--minutes=5"}, 0, german);
  EXPECT_TRUE(activated.starts_with("Wachhalten bis ")) << activated;
  EXPECT_NE(activated.find(" (noch 5 min).\n"), std::string::npos) << activated;
  EXPECT_NE(activated.find("Das System und der Bildschirm werden wach gehalten"), std::string::npos)
      << activated;
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake until ")) << "English by default";
  const std::string json = command({"--status", "--json"}, 0, german);
  EXPECT_NE(json.find("\"awake\":true"), std::string::npos) << json;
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
      {"subscribe", "extra"},
      {"relay:", "{}"},
  };
  for (const Case& c : cases) {
    const Result<Frame> answer = request(socket, c.selector, c.payload, std::chrono::seconds(20));
    ASSERT_FALSE(answer) << c.selector << " " << c.payload;
    EXPECT_EQ(answer.error().code, std::errc::connection_reset) << answer.error().message();
  }
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
}

// A second service leaves the running one its socket, and with it its locks and its sessions: it
// exits with 1 naming the running one's process; a socket left behind by a service that ended is
// taken over.
TEST_F(CompanionSandbox, ASecondServiceLeavesTheRunningOneItsSocket) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  auto first = startService();
  ASSERT_TRUE(first->waitForError("serving as tarnwick-companion"));
  command({"--activate", "--hours=1"});

  const auto second = startService();
  EXPECT_TRUE(exitedWith(second->waitForExit(), 1)) << second->standardError();
  EXPECT_NE(second->standardError().find("is served by process " + std::to_string(first->pid())),
            std::string::npos)
      << second->standardError();
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake until ")) << first->standardError();

  // Killed, the first leaves its socket file behind; the next service takes it.
  first->signal(SIGKILL);
  ASSERT_TRUE(first->waitForExit());
  ASSERT_TRUE(fs::exists(runtime + "/" + kServiceName));
  const auto third = startService();
  EXPECT_TRUE(third->waitForError("serving as tarnwick-companion")) << third->standardError();
  EXPECT_EQ(command({"--status"}).find("tarnwick service is not running"), std::string::npos);
}

// A socket whose server closes every connection unanswered, as the service does for a peer of
// another user: the command says so and exits with 1, never killed by a broken pipe.
// `tarnwick --set` changes the one member in the settings file and leaves the others as they
// were; the service refuses a value its settings do not take, and the file stays as it is.
TEST_F(CompanionSandbox, SetChangesOneMemberOfTheSettingsFile) {
  const std::string file = sandbox / "config/tarnwick/settings.json";
  Json before = Json::parse(testing::readFile(file));
  before["keepAwakeWithLidClosed"] = false;
  testing::replaceFile(file, before.dump());
  // The service writes the settings only into a folder of the person's alone.
  fs::permissions(sandbox / "config/tarnwick", fs::perms::owner_all, fs::perm_options::replace);
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  EXPECT_EQ(command({"--set", "keepAwakeWithLidClosed=true"}),
            "keepAwakeWithLidClosed is now true\n");
  Json expected = before;
  expected["keepAwakeWithLidClosed"] = true;
  EXPECT_EQ(Json::parse(testing::readFile(file)), expected);

  const std::string refused = command({"--set", "policy.mode=sideways"}, 1);
  EXPECT_TRUE(refused.starts_with("tarnwick: the service did not set policy.mode: ")) << refused;
  EXPECT_EQ(Json::parse(testing::readFile(file)), expected);
}

// Subscriptions and runs, which stay open as long as their peer likes, have a bound of their own
// below the connections': the person's own commands always get through, and a refusal says which
// bound was reached.
TEST_F(CompanionSandbox, HeldConnectionsLeaveRoomForCommandsAndARefusalSaysWhichBound) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  const std::string socket = runtime + "/" + kServiceName;
  constexpr std::size_t kConnections = 16;
  std::vector<UniqueFd> open;
  std::optional<Frame> refused;
  while (open.size() < kConnections && !refused) {
    Result<UniqueFd> connection = connectSocket(socket);
    ASSERT_TRUE(connection);
    const Result<Frame> answer =
        exchange(connection->get(), kSubscribeSelector, "", std::chrono::seconds(5));
    ASSERT_TRUE(answer) << answer.error().message();
    if (answer->selector == kStateSelector)
      open.push_back(std::move(*connection));
    else
      refused = *answer;
  }
  ASSERT_TRUE(refused) << open.size() << " subscriptions held";
  EXPECT_EQ(refused->selector, kRefusedSelector);
  const std::string following =
      "The tarnwick service refused the request: it follows " + std::to_string(open.size()) +
      " subscriptions and runs at once and all are taken; end one of them first.\n";
  EXPECT_NE(command({"--status"}).find("Not keeping awake"), std::string::npos);
  EXPECT_EQ(command({"run", "--", "/bin/true"}, 1), following);
  EXPECT_NE(command({"--on"}).find("Keeping awake"), std::string::npos);

  // The connections left taken by silent peers, the next one is told the connections' bound.
  while (open.size() < kConnections) {
    Result<UniqueFd> connection = connectSocket(socket);
    ASSERT_TRUE(connection);
    open.push_back(std::move(*connection));
  }
  EXPECT_EQ(command({"--status"}, 1),
            "The tarnwick service refused the request: it serves 16 connections at once and all "
            "are taken; try again in a moment.\n");
  // Once they close, commands are served again.
  open.clear();
  EXPECT_TRUE(ChildProcess::eventually(
      [&] {
        const Result<Frame> answer =
            request(socket, kCommandSelector, commandToJson(URLCommand::deactivate()),
                    std::chrono::seconds(2));
        return answer && answer->selector == kStateSelector;
      },
      std::chrono::seconds(5)));
}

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

// `tarnwick run` keeps awake while its command runs and exits with the command's status, with a
// hold of its own that names the command; the hold ends with the command, with a termination
// signal passed on to it, and with `tarnwick` itself killed, and a session started meanwhile
// outlives it.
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

  const std::string script = tarnwick + " --status --json > " + inside + "; exit 3";
  command(shell(script), 3);
  const Json during = Json::parse(testing::readFile(inside));
  EXPECT_EQ(during["awake"], true) << during;
  EXPECT_EQ(during["reason"], "run");
  ASSERT_TRUE(during["secondsLeft"].is_number_integer()) << during;
  EXPECT_LE(during["secondsLeft"].get<int>(), 300);
  ASSERT_EQ(during["holds"].size(), 1u) << during;
  EXPECT_EQ(during["holds"][0]["kind"], "run");
  EXPECT_EQ(during["holds"][0]["command"], Json::array({"/bin/sh", "-c", script}));
  EXPECT_GT(during["holds"][0]["pid"].get<int>(), 0);
  ASSERT_TRUE(bus.waitForEvent(kRunIdle + "/bin/sh -c ")) << bus.events();
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
  ASSERT_TRUE(bus.waitForEvent(kCompanionReleased)) << bus.events();

  // A session started meanwhile by another command outlives the run, and switching it off leaves
  // a run that still runs its hold.
  command(shell(tarnwick + " --activate --hours=1 > /dev/null"));
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake until "))
      << service->standardError();
  command(shell(tarnwick + " --off > /dev/null; " + tarnwick + " --status > " + inside));
  EXPECT_TRUE(testing::readFile(inside).starts_with("Keeping awake while /bin/sh -c "))
      << testing::readFile(inside);
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));

  // Two runs overlap: the first to end leaves the other its hold.
  const std::string go = sandbox / "go";
  std::vector<std::string> longer = environment();
  longer.emplace_back(TARNWICK_COMMAND);
  const std::vector<std::string> waiting = shell("while [ ! -e " + go + " ]; do sleep 0.05; done");
  longer.insert(longer.end(), waiting.begin(), waiting.end());
  const TempDir longerFolder;
  ChildProcess second(longer, longerFolder.path());
  ASSERT_TRUE(bus.waitForEvent(kRunIdle + "/bin/sh -c while", 1)) << bus.events();
  command(shell("exit 0"));
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake while /bin/sh -c while "))
      << service->standardError();
  testing::writeFile(go, "");
  EXPECT_TRUE(exitedWith(second.waitForExit(), 0)) << second.standardError();
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));

  // A termination signal reaches the command; `tarnwick` killed ends the session by itself.
  const std::string pidFile = sandbox / "pid";
  for (const int signal : {SIGTERM, SIGKILL}) {
    std::filesystem::remove(pidFile);
    std::vector<std::string> argv = environment();
    argv.emplace_back(TARNWICK_COMMAND);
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

  // Started with SIGCHLD and the passed-on signals ignored, as a shell's `trap ""` or nohup
  // leaves them: the command's end is still seen and its status returned.
  std::vector<std::string> argv = environment();
  for (const char* name : {"CHLD", "INT", "TERM", "HUP"})
    argv.insert(argv.begin() + 1, std::string("--ignore-signal=") + name);  // env's options first
  argv.insert(argv.end(), {tarnwick, "run", "--minutes=5", "--", "/bin/sh", "-c", "exit 4"});
  const TempDir folder;
  ChildProcess ignoring(argv, folder.path());
  EXPECT_TRUE(exitedWith(ignoring.waitForExit(std::chrono::seconds(20)), 4))
      << ignoring.standardError();
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
}

// A run's hold lives with its connection and is never kept as a session: a service restarted
// while the command runs holds it again once `tarnwick run` is back on its socket, and nothing
// outlives the command.
TEST_F(CompanionSandbox, ARunsHoldOutlivesNoCommandAcrossARestart) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  const std::string go = sandbox / "go";
  std::vector<std::string> argv = environment();
  argv.insert(argv.end(), {TARNWICK_COMMAND, "run", "--minutes=30", "--", "/bin/sh", "-c",
                           "while [ ! -e " + go + " ]; do sleep 0.05; done"});
  const TempDir folder;
  ChildProcess running(argv, folder.path());
  ASSERT_TRUE(bus.waitForEvent(kRunIdle)) << bus.events();

  service->signal(SIGTERM);
  ASSERT_TRUE(exitedWith(service->waitForExit(), 0)) << service->standardError();
  EXPECT_FALSE(fs::exists(sandbox / "state/tarnwick/session.json"));
  service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  EXPECT_TRUE(testing::eventually([&] {
    return command({"--status"}).starts_with("Keeping awake while /bin/sh -c while ");
  })) << service->standardError()
      << running.standardError();
  const Json json = Json::parse(command({"--status", "--json"}));
  ASSERT_EQ(json["holds"].size(), 1u) << json;
  EXPECT_EQ(json["holds"][0]["kind"], "run") << json;
  EXPECT_EQ(json["reason"], "run") << json;
  // The time left is what was left of the run's.
  EXPECT_LE(json["secondsLeft"].get<int>(), 1800) << json;

  testing::writeFile(go, "");
  EXPECT_TRUE(exitedWith(running.waitForExit(), 0)) << running.standardError();
  EXPECT_TRUE(testing::eventually([&] {
    return command({"--status"}).starts_with("Not keeping awake.\n");
  })) << service->standardError();
  service->signal(SIGTERM);
  ASSERT_TRUE(service->waitForExit());
  service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake.\n"));
}

// The answers tell the truth when parts are missing: an activation that nothing holds (the
// login manager refuses, no desktop) says so and exits with 1; without the service, the JSON
// status says so and "--settings" reads the file itself.
TEST_F(CompanionSandbox, AnswersSayWhatIsNotThere) {
  const Json down = Json::parse(command({"--status", "--json"}, 1));
  EXPECT_EQ(down["serviceRunning"], false) << down;
  EXPECT_EQ(down["awake"], false) << down;
  EXPECT_TRUE(
      down["problem"].get<std::string>().starts_with("The tarnwick service is not running"));
  testing::replaceFile(sandbox / "config/tarnwick/settings.json",
                       "{\"policy\": {\"mode\": \"systemOnly\"}}");
  const std::string settings = command({"--settings"});
  EXPECT_NE(settings.find("The tarnwick service is not running; the file reads as:\n"),
            std::string::npos)
      << settings;
  EXPECT_NE(settings.find("\"mode\": \"systemOnly\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"showNotifications\": true"), std::string::npos) << settings;

  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, PrivateBus::Manager::refusing);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const auto service = startService();
  ASSERT_TRUE(service->waitForError("serving as tarnwick-companion"));
  const std::string said = command({"--activate", "--hours=1"}, 1);
  EXPECT_TRUE(said.starts_with(
      "Not keeping awake: nothing could hold it; not held: the login manager's locks ("))
      << said;
  const Json status = Json::parse(command({"--status", "--json"}));
  EXPECT_EQ(status["awake"], false) << status;
  // The session stays, to be held once the login manager takes locks again.
  ASSERT_EQ(status["holds"].size(), 1u) << status;
  EXPECT_EQ(status["holds"][0]["kind"], "session") << status;
  ASSERT_EQ(status["unheld"].size(), 1u) << status;
  EXPECT_EQ(status["unheld"][0]["part"], "system") << status;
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
