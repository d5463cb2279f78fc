// The companion's step with stand-in services: sessions, settings, triggers and the battery rule
// turned into inhibitor locks and the lid lease, and the session kept across restarts.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "companion/Companion.hpp"
#include "companion/CompanionService.hpp"
#include "companion/CompanionTexts.hpp"
#include "companion/CompanionWire.hpp"
#include "core/lid/LidLease.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"
#include "support/FakeDesktopBus.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

/// What the stand-in services saw, and the machine they report.
struct Machine {
  SystemSnapshot snapshot{.onACPower = true, .batteryPercent = 80, .now = instantFromUnix(1.8e9)};
  std::vector<std::string> taken;    // inhibitor kinds, in the order taken
  std::vector<std::string> granted;  // lease texts
  int revoked = 0;
  std::vector<std::string> log;
  MachineParts parts;  // asked for at the last snapshot
  int snapshots = 0;

  void advance(Seconds seconds) { snapshot.now = snapshot.now + seconds; }
};

struct CompanionFixture : ::testing::Test {
  TempDir folder;
  Machine machine;
  /// The session bus: no desktop service on it unless a test puts one there.
  testing::Desktop desktop;

  std::string settingsPath() const { return folder / "config/settings.json"; }
  std::string sessionPath() const { return folder / "state/tarnwick/session.json"; }

  void writeSettings(const std::string& text) const {
    std::filesystem::create_directories(folder / "config");
    testing::replaceFile(settingsPath(), text);
  }
  void writeSettings(const CompanionSettings& settings) const {
    writeSettings(settings.toJson().dump());
  }

  std::unique_ptr<Companion> make() {
    return std::make_unique<Companion>(CompanionSetup{
        .settingsPath = settingsPath(),
        .sessionPath = sessionPath(),
        .snapshot =
            [this](const MachineParts& parts) {
              machine.parts = parts;
              ++machine.snapshots;
              return machine.snapshot;
            },
        .calendar = *Calendar::gregorian("UTC"),
        .takeInhibitor = [this](const std::string& what, const std::string&) -> Result<UniqueFd> {
          machine.taken.push_back(what);
          // A real descriptor whose closing the test can see through the count.
          return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        },
        .connectDesktop = [this]() -> Result<std::unique_ptr<DesktopBus>> {
          return std::unique_ptr<DesktopBus>(std::make_unique<testing::FakeBus>(desktop));
        },
        .grantLease = [this](const std::string& lease) -> Result<void> {
          machine.granted.push_back(lease);
          return {};
        },
        .revokeLease = [this]() -> Result<void> {
          ++machine.revoked;
          return {};
        },
        .helperFacts =
            [] {
              return HelperFacts{true, false};
            },
        .log = [this](std::string_view message) { machine.log.emplace_back(message); },
        .heartbeatInterval = 15,
    });
  }

  static CompanionSettings lidSettings() {
    CompanionSettings settings = CompanionSettings::defaults();
    settings.keepAwakeWithLidClosed = true;
    settings.lease = {.minimumBatteryPercent = 25, .requiresPowerAdapter = true};
    return settings;
  }
};

TEST(InhibitorKinds, AssertionsMapToIdleAndSleepLocks) {
  struct Case {
    AwakePolicy policy;
    bool onAC;
    std::set<std::string> kinds;
  };
  const Case cases[] = {
      {AwakePolicy::off(), true, {}},
      {{AwakeMode::off, true, true, false}, true, {}},
      {{AwakeMode::systemOnly, false, false, false}, true, {"idle"}},
      {{AwakeMode::systemAndDisplay, true, false, false}, true, {"idle"}},
      {{AwakeMode::systemOnly, false, true, false}, true, {"idle", "sleep"}},
      // Keeping the system from sleeping at all counts only on AC power.
      {{AwakeMode::systemOnly, false, true, false}, false, {"idle"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inhibitorKinds(c.policy, c.onAC), c.kinds) << c.policy.toJson() << " " << c.onAC;
}

// The desktop keeps what the decision's policy asks for, with the reason a person reads, from the
// first step that asks until the last, and nothing once the service stops.
TEST_F(CompanionFixture, TheDesktopHoldsTheIdleKindsOfTheDecisionsPolicy) {
  desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
  CompanionSettings settings = CompanionSettings::defaults();
  settings.policy.mode = AwakeMode::systemOnly;
  settings.triggers = {Trigger::externalDisplayConnected()};
  writeSettings(settings);
  auto companion = make();
  EXPECT_TRUE(companion->step().desktop.kinds.empty());
  EXPECT_TRUE(desktop.calls.empty());

  machine.snapshot.externalDisplayCount = 1;
  CompanionState state = companion->step();
  EXPECT_EQ(state.desktop.kinds, std::vector<std::string>{"suspend"});
  EXPECT_EQ(state.desktop.holder, "the GNOME session");
  EXPECT_EQ(desktop.reason, "Keeping the computer awake while a trigger you set holds");
  machine.snapshot.externalDisplayCount = 0;
  EXPECT_TRUE(companion->poll());
  EXPECT_EQ(desktop.calls.back(), "release gnome 1");

  state = companion->command(URLCommand::activate(SessionEnding::after(1800)));
  EXPECT_EQ(state.desktop.kinds, std::vector<std::string>{"suspend"});
  EXPECT_EQ(desktop.reason, "Keeping the computer awake for the session you started");
  companion->stop();
  EXPECT_EQ(desktop.calls.back(), "release gnome 2");
}

TEST_F(CompanionFixture, ASessionHoldsTheLocksAndTheLeaseUntilDeactivated) {
  writeSettings(lidSettings());
  auto companion = make();
  CompanionState state = companion->step();
  EXPECT_FALSE(state.keepingAwake);
  EXPECT_TRUE(machine.taken.empty());

  state = companion->command(URLCommand::activate(SessionEnding::after(1800)));
  EXPECT_TRUE(state.keepingAwake);
  EXPECT_EQ(state.reason, AwakeDecision::Reason::manual);
  EXPECT_EQ(state.inhibitors, std::vector<std::string>{"idle"});
  EXPECT_TRUE(state.lidLeaseHeld);
  ASSERT_EQ(machine.granted.size(), 1u);
  const LidLease lease = LidLease::decode(machine.granted[0]);
  EXPECT_EQ(lease.expiresAt, machine.snapshot.now + 1800);
  EXPECT_EQ(lease.minimumBatteryPercent, 25);
  EXPECT_TRUE(lease.requiresPowerAdapter);

  // Renewed once the heartbeat interval has passed, not before; the same lock stays held.
  machine.advance(14);
  companion->step();
  EXPECT_EQ(machine.granted.size(), 1u);
  machine.advance(1);
  companion->step();
  ASSERT_EQ(machine.granted.size(), 2u);
  EXPECT_EQ(LidLease::decode(machine.granted[1]).heartbeatAt, machine.snapshot.now);
  EXPECT_EQ(machine.taken.size(), 1u);

  state = companion->command(URLCommand::deactivate());
  EXPECT_FALSE(state.keepingAwake);
  EXPECT_TRUE(state.inhibitors.empty());
  EXPECT_FALSE(state.lidLeaseHeld);
  EXPECT_EQ(machine.revoked, 1);
  EXPECT_FALSE(std::filesystem::exists(sessionPath()));
}

TEST_F(CompanionFixture, AnIndefiniteLeaseIsCappedAndTheLidOptionOffGrantsNone) {
  writeSettings(lidSettings());
  auto companion = make();
  companion->command(URLCommand::activate(SessionEnding::indefinite()));
  ASSERT_EQ(machine.granted.size(), 1u);
  EXPECT_EQ(LidLease::decode(machine.granted[0]).expiresAt,
            machine.snapshot.now + LidLease::maximumDuration);

  writeSettings(CompanionSettings::defaults());
  machine.advance(1);
  const CompanionState state = companion->step();
  EXPECT_TRUE(state.keepingAwake);
  EXPECT_FALSE(state.lidLeaseHeld);
  EXPECT_EQ(machine.revoked, 1);
}

// A new session replaces the lease out at once, not at the next heartbeat: the helper must never
// hold the lid longer than the session now running.
TEST_F(CompanionFixture, ANewSessionReplacesTheLeaseAtOnce) {
  writeSettings(lidSettings());
  auto companion = make();
  companion->command(URLCommand::activate(SessionEnding::indefinite()));
  machine.advance(5);
  companion->command(URLCommand::activate(SessionEnding::after(60)));
  ASSERT_EQ(machine.granted.size(), 2u);
  EXPECT_EQ(LidLease::decode(machine.granted[1]).expiresAt, machine.snapshot.now + 60);
  EXPECT_EQ(machine.revoked, 0);
  // A status changes no session and sends nothing before the heartbeat is due.
  machine.advance(5);
  companion->command(URLCommand::status());
  EXPECT_EQ(machine.granted.size(), 2u);
}

TEST_F(CompanionFixture, ToggleStartsAnEndlessSessionOrEndsTheRunningOne) {
  auto companion = make();
  CompanionState state = companion->command(URLCommand::toggle());
  ASSERT_TRUE(state.session);
  EXPECT_EQ(state.session->ending, SessionEnding::indefinite());
  state = companion->command(URLCommand::toggle());
  EXPECT_FALSE(state.session);
  // An expired session counts as not running: toggling starts a new one.
  companion->command(URLCommand::activate(SessionEnding::after(60)));
  machine.advance(61);
  state = companion->command(URLCommand::toggle());
  EXPECT_TRUE(state.keepingAwake);
}

// Switching off while a trigger holds suppresses the triggers until they no longer hold; then
// they act again.
TEST_F(CompanionFixture, SwitchingOffSuppressesTheTriggersUntilTheyNoLongerHold) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.triggers = {Trigger::powerAdapterConnected()};
  writeSettings(settings);
  auto companion = make();
  using Reason = AwakeDecision::Reason;
  const auto expect = [&](const CompanionState& state, Reason reason, bool suppressed) {
    EXPECT_EQ(state.reason, reason) << rawValue(state.reason);
    EXPECT_EQ(state.triggersSuppressed, suppressed);
    EXPECT_EQ(state.keepingAwake, reason == Reason::trigger || reason == Reason::manual);
    EXPECT_EQ(state.inhibitors.empty(), !state.keepingAwake);
  };
  CompanionState state = companion->step();
  expect(state, Reason::trigger, false);
  EXPECT_EQ(state.holdingTriggers, settings.triggers);

  // Toggling off a trigger's keeping awake, and deactivating a session while it holds.
  expect(companion->command(URLCommand::toggle()), Reason::suppressed, true);
  machine.advance(60);
  state = companion->step();
  expect(state, Reason::suppressed, true);
  EXPECT_EQ(state.holdingTriggers, settings.triggers);
  expect(companion->command(URLCommand::toggle()), Reason::manual, false);
  expect(companion->command(URLCommand::deactivate()), Reason::suppressed, true);

  // Unplugged, the trigger no longer holds and the suppression ends; plugged in, it acts again.
  machine.snapshot.onACPower = false;
  state = companion->step();
  expect(state, Reason::idle, false);
  EXPECT_TRUE(state.holdingTriggers.empty());
  machine.snapshot.onACPower = true;
  expect(companion->step(), Reason::trigger, false);

  // A session started after a suppression lifts it: once it ends, the trigger acts.
  companion->command(URLCommand::deactivate());
  companion->command(URLCommand::activate(SessionEnding::after(60)));
  machine.advance(61);
  expect(companion->step(), Reason::expired, false);
  expect(companion->step(), Reason::trigger, false);
}

TEST_F(CompanionFixture, TheSessionSurvivesARestartAndItsEndIsKept) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.policy.mode = AwakeMode::off;  // a session still holds system and display
  writeSettings(settings);
  {
    auto companion = make();
    companion->command(URLCommand::activate(SessionEnding::after(600)));
    companion->stop();
  }
  EXPECT_EQ(testing::fileMode(sessionPath()), 0600);
  machine.advance(300);
  auto companion = make();
  CompanionState state = companion->step();
  ASSERT_TRUE(state.session);
  EXPECT_EQ(state.policy.mode, AwakeMode::systemAndDisplay);
  EXPECT_EQ(state.session->remaining(machine.snapshot.now), 300);

  machine.advance(300);
  state = companion->step();
  EXPECT_FALSE(state.keepingAwake);
  EXPECT_EQ(state.lastEnding, AwakeDecision::Reason::expired);
  EXPECT_FALSE(std::filesystem::exists(sessionPath()));
}

TEST_F(CompanionFixture, ABrokenSessionFileIsIgnored) {
  std::filesystem::create_directories(folder / "state/tarnwick");
  testing::writeFile(sessionPath(), "{\"policy\":{}}");
  auto companion = make();
  EXPECT_FALSE(companion->step().session);
  ASSERT_FALSE(machine.log.empty());
  EXPECT_NE(machine.log.back().find("session refused"), std::string::npos) << machine.log.back();
}

TEST_F(CompanionFixture, ARefusedSettingsFileKeepsTheLastGoodSettings) {
  auto companion = make();
  EXPECT_EQ(companion->settings().settings, CompanionSettings::defaults());
  EXPECT_FALSE(companion->settings().problem);

  CompanionSettings good = lidSettings();
  good.triggers = {Trigger::externalDisplayConnected()};
  writeSettings(good);
  EXPECT_EQ(companion->settings().settings, good);

  Json broken = good.toJson();
  broken["triggers"][0] = Json{{"batteryAtLeast", Json::object()}};
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {broken.dump(), "triggers.Index 0.batteryAtLeast: No value associated with key \"percent\"."},
      {"{\"policy\":", "the document: "},
      {"[]", "the document: "},
  };
  for (const Case& c : cases) {
    writeSettings(c.text);
    const SettingsInForce inForce = companion->settings();
    EXPECT_EQ(inForce.settings, good) << c.text;
    ASSERT_TRUE(inForce.problem) << c.text;
    EXPECT_TRUE(inForce.problem->starts_with(settingsPath() + " at " + c.problem))
        << *inForce.problem;
    EXPECT_EQ(companion->step().settingsProblem, inForce.problem);
  }
  std::filesystem::remove(settingsPath());
  EXPECT_EQ(companion->settings().settings, CompanionSettings::defaults());
  EXPECT_FALSE(companion->settings().problem);
}

TEST_F(CompanionFixture, ATriggerKeepsAwakeWhileItHoldsWithoutALease) {
  CompanionSettings settings = lidSettings();
  settings.triggers = {Trigger::externalDisplayConnected()};
  writeSettings(settings);
  auto companion = make();
  machine.snapshot.externalDisplayCount = 1;
  CompanionState state = companion->step();
  // Only the part the triggers look at is read.
  EXPECT_TRUE(machine.parts.externalDisplays);
  EXPECT_FALSE(machine.parts.runningApplications);
  EXPECT_FALSE(machine.parts.mountedVolumes);
  EXPECT_TRUE(state.keepingAwake);
  EXPECT_EQ(state.reason, AwakeDecision::Reason::trigger);
  EXPECT_EQ(state.inhibitors, std::vector<std::string>{"idle"});
  EXPECT_FALSE(state.lidLeaseHeld);

  machine.snapshot.externalDisplayCount = 0;
  state = companion->step();
  EXPECT_FALSE(state.keepingAwake);
  EXPECT_TRUE(state.inhibitors.empty());
  EXPECT_TRUE(machine.granted.empty());
}

// The service's poll takes no snapshot while nothing could come of it: no session, no trigger,
// nothing held. A trigger, or a session, makes every poll look at the machine.
TEST_F(CompanionFixture, PollsLookAtTheMachineOnlyWhenSomethingCouldChange) {
  auto companion = make();
  EXPECT_FALSE(companion->poll());
  EXPECT_EQ(machine.snapshots, 0);
  companion->command(URLCommand::activate(SessionEnding::after(60)));
  const int afterCommand = machine.snapshots;
  machine.advance(60);
  EXPECT_TRUE(companion->poll());
  EXPECT_EQ(machine.snapshots, afterCommand + 1);
  EXPECT_TRUE(machine.taken.size() == 1 && companion->step().inhibitors.empty());

  CompanionSettings settings = CompanionSettings::defaults();
  settings.triggers = {Trigger::powerAdapterConnected()};
  writeSettings(settings);
  const int before = machine.snapshots;
  EXPECT_TRUE(companion->poll());
  EXPECT_EQ(machine.snapshots, before + 1);
  EXPECT_EQ(machine.taken.size(), 2u);  // the trigger holds on AC power
}

TEST_F(CompanionFixture, TheBatteryRuleEndsTheSessionAndWithdrawsEverything) {
  writeSettings(lidSettings());
  auto companion = make();
  companion->command(URLCommand::activate(SessionEnding::indefinite()));
  ASSERT_EQ(machine.granted.size(), 1u);

  machine.snapshot.onACPower = false;
  machine.snapshot.batteryPercent = 10;  // the floor itself does not stop
  EXPECT_TRUE(companion->step().keepingAwake);
  machine.snapshot.batteryPercent = 9;
  CompanionState state = companion->step();
  EXPECT_FALSE(state.keepingAwake);
  EXPECT_FALSE(state.session);
  EXPECT_EQ(state.lastEnding, AwakeDecision::Reason::stoppedByBattery);
  EXPECT_TRUE(state.inhibitors.empty());
  EXPECT_FALSE(state.lidLeaseHeld);
  EXPECT_EQ(machine.revoked, 1);
  EXPECT_FALSE(std::filesystem::exists(sessionPath()));
  EXPECT_EQ(describeState(state).substr(0, describeState(state).find('\n')),
            "Not keeping awake: the battery rule stops it.");
}

TEST_F(CompanionFixture, StopWithdrawsTheLeaseAndTheLocks) {
  writeSettings(lidSettings());
  auto companion = make();
  companion->command(URLCommand::activate(SessionEnding::indefinite()));
  companion->stop();
  EXPECT_EQ(machine.revoked, 1);
  EXPECT_TRUE(std::filesystem::exists(sessionPath()));
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The service's loop in-process: a real socket, the stand-in machine, and a clock that moves only
// when the test says. The termination signals are not watched, so none reaches the loop.
struct ServiceLoop : CompanionFixture {
  Instant now = instantFromUnix(1.8e9);
  TerminationSignals signals;
  std::unique_ptr<Companion> companion;
  std::string socketPath;
  std::unique_ptr<CompanionService> service;

  void SetUp() override {
    companion = make();
    socketPath = folder / "service.socket";
    Result<UniqueFd> socket = listenAt(socketPath);
    ASSERT_TRUE(socket);
    std::vector<Listener> listeners;
    listeners.push_back({std::string(kCompanionServiceName), std::move(socket).value()});
    service = std::make_unique<CompanionService>(
        *companion, std::move(listeners), ::getuid(), signals, [this] { return now; }, 5, 30);
  }

  // Sends `bytes` on a fresh connection, lets the loop take the two turns that accept it and read
  // it, and returns the answer, or nothing when the service closed the connection.
  std::optional<Frame> ask(const std::string& bytes) {
    const UniqueFd client = testing::connectTo(socketPath);
    EXPECT_TRUE(testing::sendBytes(client, bytes));
    EXPECT_TRUE(service->step());
    EXPECT_TRUE(service->step());
    FrameReader reader;
    char buffer[4096];
    for (;;) {
      if (std::optional<Frame> frame = reader.next()) return frame;
      const ssize_t count = ::read(client.get(), buffer, sizeof buffer);
      if (count <= 0) return std::nullopt;
      reader.append(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
  }

  static std::string frame(std::string_view selector, std::string_view payload) {
    return *encodeFrame(selector, payload);
  }
};

TEST_F(ServiceLoop, AnswersCommandsAndSettingsAndClosesOnAnythingElse) {
  const std::string activate = commandToJson(URLCommand::activate(SessionEnding::after(1800)));
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> selector;
  };
  const Case cases[] = {
      {"a command", frame(kCommandSelector, activate), std::string(kStateSelector)},
      {"the settings", frame(kSettingsSelector, ""), std::string(kSettingsSelector)},
      {"an unknown selector", frame("status", ""), std::nullopt},
      {"a command that is not JSON", frame(kCommandSelector, "{\"command\":"), std::nullopt},
      {"settings with a payload", frame(kSettingsSelector, "{}"), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Frame> answer = ask(c.bytes);
    ASSERT_EQ(answer.has_value(), c.selector.has_value()) << c.what;
    if (!answer) continue;
    EXPECT_EQ(answer->selector, *c.selector) << c.what;
    EXPECT_NO_THROW((void)parseJson(answer->payload)) << c.what;
  }
  // The command took effect: the session holds its lock.
  EXPECT_EQ(machine.taken, std::vector<std::string>{"idle"});
}

TEST_F(ServiceLoop, PollsAtEachDeadlineOfTheClockAndNotBefore) {
  ASSERT_TRUE(service->step());  // the first turn polls; nothing is watched yet
  ASSERT_TRUE(ask(
      frame(kCommandSelector, commandToJson(URLCommand::activate(SessionEnding::after(1800))))));
  const int afterCommand = machine.snapshots;
  // Before the poll interval has passed, a request is answered without a poll.
  now = now + 4.9;
  ASSERT_TRUE(ask(frame(kSettingsSelector, "")));
  EXPECT_EQ(machine.snapshots, afterCommand);
  // At the deadline the next turn polls at once, and then not again until the next one.
  now = now + 0.1;
  ASSERT_TRUE(service->step());
  EXPECT_EQ(machine.snapshots, afterCommand + 1);
  now = now + 4.9;
  ASSERT_TRUE(ask(frame(kSettingsSelector, "")));
  EXPECT_EQ(machine.snapshots, afterCommand + 1);
}

}  // namespace
}  // namespace tarnwick
