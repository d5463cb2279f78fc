// The companion's step with stand-in services: sessions, settings, triggers and the battery rule
// turned into inhibitor locks and the lid lease, and the session kept across restarts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "companion/Companion.hpp"
#include "companion/CompanionService.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/lid/LidLease.hpp"
#include "platform/ipc/Frame.hpp"
#include "platform/ipc/Listener.hpp"
#include "support/FakeDesktopBus.hpp"
#include "support/FakeLidActions.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
using Reason = AwakeDecision::Reason;

/// What the stand-in services saw, and the machine they report.
struct Machine {
  SystemSnapshot snapshot{.onACPower = true, .batteryPercent = 80, .now = instantFromUnix(1.8e9)};
  std::vector<std::string> taken;    // inhibitor kinds, in the order taken
  std::vector<std::string> granted;  // lease texts
  int revoked = 0;
  std::vector<std::string> log;
  MachineParts parts;  // asked for at the last snapshot
  int snapshots = 0;
  HelperFacts helper{.dropBoxExists = true, .relayedCopyExists = false};
  /// Set: the login manager refuses every lock with this error.
  std::optional<std::errc> locksRefused;
  /// The reason given with each lock taken, and the far end of a pipe standing for it: the lock
  /// is held while its end is open.
  std::vector<std::pair<std::string, UniqueFd>> locks;

  /// The reasons of the locks held now, in the order taken.
  std::vector<std::string> heldReasons() {
    std::vector<std::string> held;
    for (const auto& [why, end] : locks) {
      pollfd closed{end.get(), POLLIN, 0};
      if (::poll(&closed, 1, 0) == 0) held.push_back(why);
    }
    return held;
  }

  void advance(Seconds seconds) { snapshot.now = snapshot.now + seconds; }
};

// The lid helper's failures as told, each with its remedy.
constexpr std::string_view kMissingHelper =
    "The lid helper is not installed. Install the tarnwick-lid package, then open Tarnwick Lid.";
constexpr std::string_view kSilentHelper =
    "The lid helper is installed but does not pass the lease on. Open Tarnwick Lid and install it "
    "again.";

struct CompanionFixture : ::testing::Test {
  TempDir folder;
  Machine machine;
  /// The session bus: no desktop service on it unless a test puts one there.
  testing::Desktop desktop;
  /// The lid: the login manager acts on it unless a test puts a power manager there.
  testing::FakeDesktopLid lid;

  CompanionFixture() { lid.recordPath = folder / "state/tarnwick/lid-actions.json"; }
  bool sessionBus = true;

  std::string settingsPath() const { return folder / "config/settings.json"; }
  std::string sessionPath() const { return folder / "state/tarnwick/session.json"; }
  /// In the runtime folder, which a new login starts empty.
  std::string lidWarningPath() const { return folder / "runtime/tarnwick/lid-warning"; }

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
        .lidWarningPath = lidWarningPath(),
        .snapshot =
            [this](const MachineParts& parts) {
              machine.parts = parts;
              ++machine.snapshots;
              return machine.snapshot;
            },
        .calendar = *Calendar::gregorian("UTC"),
        .takeInhibitor = [this](const std::string& what,
                                const std::string& why) -> Result<UniqueFd> {
          if (machine.locksRefused)
            return SystemError{std::make_error_code(*machine.locksRefused), "inhibit " + what};
          machine.taken.push_back(what);
          int ends[2];
          if (::pipe2(ends, O_CLOEXEC) != 0) return lastError("pipe");
          machine.locks.emplace_back(what + ": " + why, UniqueFd(ends[0]));
          return UniqueFd(ends[1]);
        },
        .connectDesktop = [this]() -> Result<std::unique_ptr<DesktopBus>> {
          if (!sessionBus)
            return SystemError{std::make_error_code(std::errc::no_such_file_or_directory),
                               "connect to the session bus"};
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
        .helperFacts = [this] { return machine.helper; },
        .lidActions = lid.services(),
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

// The desktop's lid action stands aside exactly while the lease is in force (granted, and the
// helper takes it) and comes back at each way the lease ends; status and JSON say what was done.
TEST_F(CompanionFixture, TheDesktopsLidActionStandsAsideWhileTheLeaseIsInForce) {
  lid.inhibitors = {testing::FakeDesktopLid::lidLock("PowerDevil")};
  lid.values = {{"lid", "1"}};
  lid.wanted = {{"lid", "0"}};
  const auto lidValue = [this] { return lid.values.at("lid"); };
  struct Ending {
    std::string name;
    std::function<void(Companion&)> end;
  };
  const Ending endings[] = {
      {"deactivated", [](Companion& c) { c.command(URLCommand::deactivate()); }},
      {"expired",
       [this](Companion& c) {
         machine.advance(1801);
         c.step();
       }},
      {"stopped by the battery rule",
       [this](Companion& c) {
         CompanionSettings settings = lidSettings();
         settings.batteryRule = {.isEnabled = true, .stopBelowPercent = 10, .stopOnBattery = true};
         writeSettings(settings);
         machine.snapshot.onACPower = false;
         c.step();
       }},
      {"lid option off",
       [this](Companion& c) {
         writeSettings(CompanionSettings::defaults());
         c.step();
       }},
      {"helper not relaying",
       [this](Companion& c) {
         machine.advance(LidHelperStatus::relayGrace);
         c.step();
       }},
      {"service stopping", [](Companion& c) { c.stop(); }},
  };
  for (const Ending& ending : endings) {
    writeSettings(lidSettings());
    machine.snapshot.onACPower = true;
    auto companion = make();
    EXPECT_EQ(companion->step().lid.done, "none") << ending.name;
    EXPECT_EQ(lidValue(), "1");
    const CompanionState state =
        companion->command(URLCommand::activate(SessionEnding::after(1800)));
    EXPECT_EQ(state.lid.done, "leftAlone") << ending.name;
    EXPECT_EQ(lidValue(), "0") << ending.name;
    EXPECT_EQ(describeStateAsJson(state)["lid"]["actor"], "kde");
    EXPECT_NE(describeState(state).find("KDE's power management acts on the lid; its lid action is "
                                        "'do nothing' while the lease holds"),
              std::string::npos)
        << describeState(state);
    ending.end(*companion);
    EXPECT_EQ(lidValue(), "1") << ending.name;
    EXPECT_FALSE(std::filesystem::exists(lid.recordPath)) << ending.name;
    companion->stop();
    std::filesystem::remove(sessionPath());
  }

  // A run that ended without putting back leaves a record: the next one's first poll puts it
  // back, with nothing else to watch.
  {
    writeSettings(lidSettings());
    auto crashed = make();
    crashed->command(URLCommand::activate(SessionEnding::after(1800)));
    ASSERT_EQ(lidValue(), "0");
    std::filesystem::remove(sessionPath());
    auto next = make();
    EXPECT_TRUE(next->poll());
    EXPECT_EQ(lidValue(), "1");
    EXPECT_FALSE(next->poll());
  }

  // A helper that is not there takes no lease: nothing is changed, and nothing is said.
  machine.helper.dropBoxExists = false;
  writeSettings(lidSettings());
  auto companion = make();
  const CompanionState state = companion->command(URLCommand::activate(SessionEnding::after(1800)));
  EXPECT_TRUE(state.lidLeaseHeld);
  EXPECT_EQ(state.lid.done, "none");
  EXPECT_EQ(lidValue(), "1");
  EXPECT_EQ(describeState(state).find("acts on the lid"), std::string::npos);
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

// Each run holds a hold of its own, with locks that name its command, beside the session: one
// run ending, or the session being switched off, leaves the others holding; the locks of a run
// end with it.
TEST_F(CompanionFixture, EachRunHoldsAHoldOfItsOwn) {
  auto companion = make();
  companion->command(URLCommand::activate(SessionEnding::after(7200)));
  const auto [build, first] =
      companion->startRun({SessionEnding::indefinite(), {"make", "-j4"}, 1234});
  const auto [copy, second] =
      companion->startRun({SessionEnding::after(600), {"rsync", "-a", "src", "dst"}, 99});
  ASSERT_TRUE(build && copy);
  ASSERT_EQ(second.runs.size(), 2u);
  EXPECT_EQ(second.runs[0].command, (std::vector<std::string>{"make", "-j4"}));
  EXPECT_EQ(second.runs[0].pid, 1234);
  EXPECT_EQ(second.runs[1].session.ending, SessionEnding::after(600));
  EXPECT_EQ(second.reason, Reason::manual);
  EXPECT_EQ(
      machine.heldReasons(),
      (std::vector<std::string>{"idle: a session runs", "idle: running make -j4 (process 1234)",
                                "idle: running rsync -a src dst (process 99)"}));

  // The first run to end leaves the session and the other run holding.
  EXPECT_TRUE(companion->endRun(build.value()));
  CompanionState state = companion->step();
  EXPECT_TRUE(state.keepingAwake);
  ASSERT_TRUE(state.session);
  ASSERT_EQ(state.runs.size(), 1u);
  EXPECT_EQ(state.runs[0].pid, 99);
  EXPECT_EQ(machine.heldReasons(),
            (std::vector<std::string>{"idle: a session runs",
                                      "idle: running rsync -a src dst (process 99)"}));

  // Switched off, the session ends; the run still keeps awake, its reason its own.
  state = companion->command(URLCommand::deactivate());
  EXPECT_TRUE(state.keepingAwake);
  EXPECT_FALSE(state.session);
  EXPECT_EQ(state.reason, Reason::idle);
  EXPECT_EQ(state.inhibitors, std::vector<std::string>{"idle"});
  EXPECT_EQ(describeStateAsJson(state)["reason"], "run");
  EXPECT_TRUE(describeState(state).starts_with("Keeping awake while rsync -a src dst runs.\n"))
      << describeState(state);

  // Its time up, the run's hold ends though its connection is still open.
  machine.advance(600);
  state = companion->step();
  EXPECT_FALSE(state.keepingAwake);
  EXPECT_TRUE(state.runs.empty());
  EXPECT_TRUE(machine.heldReasons().empty());
  EXPECT_FALSE(companion->endRun(copy.value()));

  // The battery rule stops a run at once, as it stops a session.
  machine.snapshot.onACPower = false;
  machine.snapshot.batteryPercent = 5;
  const auto [none, refused] = companion->startRun({SessionEnding::indefinite(), {"make"}, 7});
  EXPECT_FALSE(none);
  EXPECT_TRUE(refused.runs.empty());
  EXPECT_FALSE(refused.keepingAwake);
}

// A run's hold is never kept: after a restart there is no session, and nothing is held.
TEST_F(CompanionFixture, ARunsHoldIsNotKeptForTheNextStart) {
  {
    auto companion = make();
    ASSERT_TRUE(companion->startRun({SessionEnding::after(3600), {"make"}, 42}).first);
    EXPECT_FALSE(companion->step().session);
    companion->stop();
    EXPECT_TRUE(machine.heldReasons().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(sessionPath()));
  auto companion = make();
  const CompanionState state = companion->step();
  EXPECT_FALSE(state.session);
  EXPECT_TRUE(state.runs.empty());
  EXPECT_FALSE(state.keepingAwake);
}

// A hold that nothing can keep is not said to keep awake; a part missing is named with the
// refusal's words, and a desktop without inhibitor services is no part missing.
TEST_F(CompanionFixture, WhatIsNotHeldIsSaid) {
  struct Case {
    const char* what;
    bool locksRefused;
    bool desktopThere;
    bool desktopRefuses;
    bool keepingAwake;
    std::vector<std::string> unheld;
  };
  const Case cases[] = {
      {"everything held", false, true, false, true, {}},
      {"no desktop services", false, false, false, true, {}},
      {"the desktop refuses", false, true, true, true, {"desktop"}},
      {"no login manager", true, true, false, true, {"system"}},
      {"no login manager, no desktop", true, false, false, false, {"system"}},
      {"both refuse", true, true, true, false, {"system", "desktop"}},
  };
  for (const Case& c : cases) {
    desktop = {};
    if (c.desktopThere) desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
    if (c.desktopRefuses) desktop.refusing = {DesktopService::gnomeSession};
    machine.locksRefused =
        c.locksRefused ? std::optional(std::errc::no_such_file_or_directory) : std::nullopt;
    auto companion = make();
    const CompanionState state = companion->command(URLCommand::activate(SessionEnding::after(60)));
    EXPECT_EQ(state.keepingAwake, c.keepingAwake) << c.what;
    EXPECT_TRUE(state.wanted()) << c.what;
    std::vector<std::string> parts;
    for (const UnheldPart& part : state.unheld) {
      parts.push_back(part.part);
      EXPECT_FALSE(part.why.empty()) << c.what;
    }
    EXPECT_EQ(parts, c.unheld) << c.what;
    EXPECT_EQ(describeStateAsJson(state)["awake"], c.keepingAwake) << c.what;
    EXPECT_EQ(describeState(state).starts_with("Keeping awake until "), c.keepingAwake)
        << c.what << ": " << describeState(state);
    EXPECT_EQ(describeState(state).find("Not held: ") != std::string::npos,
              c.keepingAwake && !c.unheld.empty())
        << c.what << ": " << describeState(state);
    // Nothing wanted, nothing missing.
    EXPECT_TRUE(companion->command(URLCommand::deactivate()).unheld.empty()) << c.what;
    std::filesystem::remove(sessionPath());
  }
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
      // Text that is not JSON: where it goes wrong, by line and column.
      {"{\"policy\":", "line 1, column 11: not valid JSON (syntax error"},
      {"{\n  \"policy\": {\n    \"mode\": }\n}", "line 3, column 13: not valid JSON (syntax error"},
      {"{\"showNotifications\": true,\n\"lease\": {}\n,}", "line 3, column 2: not valid JSON"},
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

// A file that lacks members (written by hand, or before a member existed) gives them their
// defaults, inside the policy, the battery rule and the lease too; what it has is kept.
TEST_F(CompanionFixture, MissingSettingsTakeTheirDefaults) {
  const auto with = [](const std::function<void(CompanionSettings&)>& change) {
    CompanionSettings settings = CompanionSettings::defaults();
    change(settings);
    return settings;
  };
  struct Case {
    std::string text;
    CompanionSettings settings;
  };
  const Case cases[] = {
      {"{}", CompanionSettings::defaults()},
      {R"({"triggers": [{"externalDisplayConnected": {}}]})",
       with([](CompanionSettings& s) { s.triggers = {Trigger::externalDisplayConnected()}; })},
      {R"({"policy": {"mode": "systemOnly"}, "batteryRule": {"stopOnBattery": true}})",
       with([](CompanionSettings& s) {
         s.policy.mode = AwakeMode::systemOnly;
         s.batteryRule.stopOnBattery = true;
       })},
      {R"({"keepAwakeWithLidClosed": true, "lease": {"requiresPowerAdapter": true}})",
       with([](CompanionSettings& s) {
         s.keepAwakeWithLidClosed = true;
         s.lease.requiresPowerAdapter = true;
       })},
  };
  auto companion = make();
  for (const Case& c : cases) {
    writeSettings(c.text);
    const SettingsInForce inForce = companion->settings();
    EXPECT_FALSE(inForce.problem) << c.text << ": " << inForce.problem.value_or("");
    EXPECT_EQ(inForce.settings, c.settings) << c.text;
  }
  // A member of the wrong type is still refused, by its place.
  writeSettings(R"({"policy": {"mode": 3}})");
  ASSERT_TRUE(companion->settings().problem);
  EXPECT_NE(companion->settings().problem->find(" at policy.mode: "), std::string::npos)
      << *companion->settings().problem;
}

// A switch in the tray writes the whole settings it read; only what it changed reaches the file,
// and a file being edited, or edited since the service read it, is kept as it is.
TEST_F(CompanionFixture, ASettingsWriteChangesOnlyWhatDiffersInTheFileAsItIs) {
  std::filesystem::create_directories(folder / "config");
  std::filesystem::permissions(folder / "config", std::filesystem::perms::owner_all);
  auto companion = make();
  Json known = CompanionSettings::defaults().toJson();
  known.erase("showNotifications");
  known["policy"]["note"] = "mine";
  known["future"] = Json{{"x", 1}};
  Json badTrigger = known;
  badTrigger["triggers"] = Json::array({Json{{"batteryAtLeast", Json::object()}}});
  struct Case {
    const char* what;
    std::optional<std::string> read;       // the file when the service reads it
    std::optional<std::string> afterRead;  // what the person saved afterwards
    const char* refused;                   // the start of the refusal, or null when written
  };
  const Case cases[] = {
      {"valid, with members the program does not know", known.dump(), std::nullopt, nullptr},
      {"missing", std::nullopt, std::nullopt, nullptr},
      {"being edited", "{\"policy\":{\"mode\":", std::nullopt, "the settings file is refused ("},
      {"a trigger half typed", badTrigger.dump(), std::nullopt, "the settings file is refused ("},
      {"edited since it was read", known.dump(), known.dump(2) + "\n  ",
       " changed since it was last read"},
      {"removed since it was read", known.dump(), "", " changed since it was last read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(settingsPath());
    if (c.read) writeSettings(*c.read);
    CompanionSettings wanted = companion->settings().settings;
    if (c.afterRead && c.afterRead->empty()) {
      std::filesystem::remove(settingsPath());
    } else if (c.afterRead) {
      writeSettings(*c.afterRead);
    }
    const std::optional<std::string> before = testing::contents(settingsPath());
    wanted.keepAwakeWithLidClosed = true;
    const std::optional<std::string> refused = companion->writeSettings(wanted.toJson().dump());
    const std::optional<std::string> after = testing::contents(settingsPath());
    if (c.refused) {
      ASSERT_TRUE(refused);
      EXPECT_NE(refused->find(c.refused), std::string::npos) << *refused;
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_FALSE(refused) << *refused;
    ASSERT_TRUE(after);
    EXPECT_EQ(companion->settings().settings, wanted);
    Json expected = c.read ? parseJson(*c.read) : wanted.toJson();
    expected["keepAwakeWithLidClosed"] = true;
    EXPECT_EQ(parseJson(*after), expected) << *after;
  }

  // Nothing differs: the file is not written at all.
  writeSettings(known.dump());
  const CompanionSettings same = companion->settings().settings;
  EXPECT_FALSE(companion->writeSettings(same.toJson().dump()));
  EXPECT_EQ(testing::contents(settingsPath()), known.dump());

  // A member inside an object changes alone; the object's unknown members stay.
  CompanionSettings changed = same;
  changed.lease.minimumBatteryPercent = 40;
  changed.policy.mode = AwakeMode::systemOnly;
  ASSERT_FALSE(companion->writeSettings(changed.toJson().dump()));
  const Json written = parseJson(*testing::contents(settingsPath()));
  EXPECT_EQ(written.at("policy").at("note"), "mine");
  EXPECT_EQ(written.at("future"), known.at("future"));
  EXPECT_EQ(written.at("lease").at("minimumBatteryPercent"), 40);
  EXPECT_FALSE(written.contains("showNotifications"));
  EXPECT_EQ(companion->settings().settings, changed);
}

// A settings write applies to the session running when its policy is the settings' own (its mode
// as a session choice): the locks follow at once and the session is kept with the new policy. A
// session of another policy (the file edited by hand since it began) keeps its own.
TEST_F(CompanionFixture, ASettingsWriteChangesTheRunningSessionOfTheSettingsPolicy) {
  struct Case {
    const char* what;
    std::optional<AwakeMode> editedByHand;  // the file's mode changed after the session began
    std::vector<std::string> inhibitors;
    AwakePolicy sessionPolicy;
  };
  std::filesystem::create_directories(folder / "config");
  std::filesystem::permissions(folder / "config", std::filesystem::perms::owner_all);
  const Case cases[] = {
      {"of the settings' policy",
       std::nullopt,
       {"idle", "sleep"},
       {AwakeMode::systemAndDisplay, false, true, false}},
      {"of another policy",
       AwakeMode::systemOnly,
       {"idle"},
       {AwakeMode::systemAndDisplay, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(sessionPath());
    writeSettings(CompanionSettings::defaults());
    auto companion = make();
    companion->command(URLCommand::activate(SessionEnding::after(1800)));
    CompanionSettings settings = CompanionSettings::defaults();
    if (c.editedByHand) {
      settings.policy.mode = *c.editedByHand;
      writeSettings(settings);
      (void)companion->step();
    }
    settings.policy.stayAwakeWithDisplayOff = true;
    const std::optional<std::string> refused = companion->writeSettings(settings.toJson().dump());
    ASSERT_FALSE(refused) << *refused;
    const CompanionState state = companion->step();
    EXPECT_EQ(state.inhibitors, c.inhibitors);
    ASSERT_TRUE(state.session);
    EXPECT_EQ(state.session->policy, c.sessionPolicy);
    EXPECT_EQ(state.session->ending, SessionEnding::after(1800));
    companion.reset();
    const std::optional<Session> kept = make()->step().session;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->policy, c.sessionPolicy);
  }
}

// One bound holds for the settings document: a write that would exceed it is refused before the
// file is touched, and a file over it is refused naming it.
TEST_F(CompanionFixture, TheSettingsDocumentHasOneBound) {
  std::filesystem::create_directories(folder / "config");
  std::filesystem::permissions(folder / "config", std::filesystem::perms::owner_all);
  auto companion = make();
  const auto withTriggers = [](std::size_t nameLength) {
    CompanionSettings settings = CompanionSettings::defaults();
    for (int i = 0; i < 8; ++i)
      settings.triggers.push_back(Trigger::volumeMounted(std::string(nameLength, 'v')));
    return settings;
  };
  const CompanionSettings fits = withTriggers(3800);
  ASSERT_FALSE(companion->writeSettings(fits.toJson().dump()));
  const std::optional<std::string> written = testing::contents(settingsPath());
  ASSERT_TRUE(written);
  EXPECT_LE(written->size(), kMaximumSettingsLength);
  EXPECT_EQ(companion->settings().settings, fits);

  // The first request fits the bound itself; only the file it would write, laid out, exceeds it.
  for (const std::size_t length : {std::size_t{4000}, std::size_t{5000}}) {
    SCOPED_TRACE(length);
    const std::string request = withTriggers(length).toJson().dump();
    if (length == 4000) {
      EXPECT_LE(request.size(), kMaximumSettingsLength);
    }
    const std::optional<std::string> refused = companion->writeSettings(request);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("the settings would be ")) << *refused;
    EXPECT_TRUE(refused->ends_with(" bytes, more than the 32768 a settings file may hold"))
        << *refused;
    EXPECT_EQ(testing::contents(settingsPath()), written);
    EXPECT_EQ(companion->settings().settings, fits);
  }

  Json tooLong = fits.toJson();
  tooLong["padding"] = std::string(kMaximumSettingsLength, ' ');
  writeSettings(tooLong.dump());
  const SettingsInForce inForce = companion->settings();
  EXPECT_EQ(inForce.settings, fits);
  ASSERT_TRUE(inForce.problem);
  EXPECT_NE(inForce.problem->find("more than the 32768 a settings file may hold"),
            std::string::npos)
      << *inForce.problem;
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

// Each event the person did not cause is told once, in these words; their own commands are not.
TEST_F(CompanionFixture, NotificationsTellWhatHappenedByItself) {
  using Run = std::function<void(Companion&)>;
  struct Case {
    const char* what;
    CompanionSettings settings;
    Run run;
    std::vector<std::pair<std::string, std::string>> told;
  };
  const auto withTriggers = [](std::vector<Trigger> triggers) {
    CompanionSettings settings = CompanionSettings::defaults();
    settings.triggers = std::move(triggers);
    return settings;
  };
  CompanionSettings onBattery = CompanionSettings::defaults();
  onBattery.batteryRule.stopOnBattery = true;
  const std::string stopped = "Stopped keeping this computer awake";
  const std::string keeping = "Keeping this computer awake";
  const std::string lid = "Cannot keep this computer awake with the lid closed";
  const std::string missingHelper = std::string(kMissingHelper);
  const std::string silentHelper = std::string(kSilentHelper);
  const Case cases[] = {
      {"a session runs out",
       CompanionSettings::defaults(),
       [&](Companion& c) {
         c.command(URLCommand::activate(SessionEnding::after(60)));
         machine.advance(61);
         c.poll();
         c.poll();
       },
       {{stopped, "The session you started has ended."}}},
      {"the battery falls below the floor",
       CompanionSettings::defaults(),
       [&](Companion& c) {
         c.command(URLCommand::activate(SessionEnding::indefinite()));
         machine.snapshot.onACPower = false;
         machine.snapshot.batteryPercent = 9;
         c.poll();
       },
       {{stopped, "The battery is at 9 %, below the 10 % you set."}}},
      {"the power adapter is pulled",
       onBattery,
       [&](Companion& c) {
         c.command(URLCommand::activate(SessionEnding::indefinite()));
         machine.snapshot.onACPower = false;
         c.poll();
       },
       {{stopped, "The computer is running on battery."}}},
      {"a trigger starts and stops",
       withTriggers({Trigger::powerAdapterConnected()}),
       [&](Companion& c) {
         c.poll();
         c.poll();
         machine.snapshot.onACPower = false;
         c.poll();
       },
       {{keeping, "The power adapter is connected, so this computer stays awake."},
        {stopped, "The power adapter is no longer connected, so this computer may sleep again."}}},
      {"two triggers start, the battery stops them",
       withTriggers({Trigger::externalDisplayConnected(), Trigger::powerAdapterConnected(),
                     Trigger::batteryAtLeast(50)}),
       [&](Companion& c) {
         machine.snapshot.externalDisplayCount = 1;
         machine.snapshot.onACPower = false;
         c.poll();
         machine.snapshot.batteryPercent = 5;
         c.poll();
       },
       {{keeping,
         "An external display is connected (and 1 more trigger), so this computer stays awake."},
        {stopped, "The battery is at 5 %, below the 10 % you set."}}},
      {"a volume whose name reads as markup",
       withTriggers({Trigger::volumeMounted("Tom & <b>Jerry</b>")}),
       [&](Companion& c) {
         machine.snapshot.mountedVolumeNames = {"Tom & <b>Jerry</b>"};
         c.poll();
       },
       {{keeping,
         "The volume Tom &amp; &lt;b&gt;Jerry&lt;/b&gt; is mounted, so this computer stays "
         "awake."}}},
      {"the person's own commands",
       withTriggers({Trigger::powerAdapterConnected()}),
       [&](Companion& c) {
         c.poll();
         desktop.notifications.clear();  // the trigger's start, told
         c.command(URLCommand::activate(SessionEnding::after(600)));
         c.command(URLCommand::deactivate());
         c.command(URLCommand::toggle());
         c.command(URLCommand::toggle());
         c.poll();
       },
       {}},
      {"the lid helper is missing",
       lidSettings(),
       [&](Companion& c) {
         machine.helper = {.dropBoxExists = false, .relayedCopyExists = false};
         c.command(URLCommand::activate(SessionEnding::indefinite()));
         machine.advance(20);
         c.poll();
         c.command(URLCommand::activate(SessionEnding::indefinite()));
       },
       {{lid, missingHelper}}},
      {"the lid helper passes nothing on",
       lidSettings(),
       [&](Companion& c) {
         c.command(URLCommand::activate(SessionEnding::indefinite()));
         machine.advance(10);
         c.poll();
         machine.advance(10);
         c.poll();
         machine.advance(10);
         c.poll();
       },
       {{lid, silentHelper}}},
  };
  for (const Case& c : cases) {
    machine = Machine{};
    desktop.notifications.clear();
    std::filesystem::remove(sessionPath());
    std::filesystem::remove(lidWarningPath());
    writeSettings(c.settings);
    auto companion = make();
    c.run(*companion);
    std::vector<std::pair<std::string, std::string>> told;
    for (const Notification& n : desktop.notifications) {
      told.emplace_back(n.summary, n.body);
      EXPECT_EQ(n.appName, "Tarnwick");
      EXPECT_EQ(n.desktopEntry, "tarnwick");
    }
    EXPECT_EQ(told, c.told) << c.what;
  }
}

// The lid helper's failure is told once in a login, however many sessions ask for the lid and
// however often the service restarts; a new state of the helper, or a new login, tells it again.
TEST_F(CompanionFixture, TheLidHelpersFailureIsToldOncePerLoginAndState) {
  writeSettings(lidSettings());
  std::vector<std::string> told;
  const auto activate = [&](Companion& c) {
    c.command(URLCommand::activate(SessionEnding::indefinite()));
    machine.advance(20);
    c.poll();
    for (const Notification& n : desktop.notifications) told.push_back(n.body);
    desktop.notifications.clear();
  };
  machine.helper = {.dropBoxExists = false, .relayedCopyExists = false};
  auto companion = make();
  activate(*companion);
  activate(*companion);
  companion.reset();
  companion = make();  // the service restarted in the same login
  activate(*companion);
  EXPECT_EQ(told, std::vector<std::string>{std::string(kMissingHelper)});

  machine.helper = {.dropBoxExists = true, .relayedCopyExists = false};
  activate(*companion);
  machine.helper = {.dropBoxExists = true, .relayedCopyExists = true};
  activate(*companion);
  machine.helper = {.dropBoxExists = false, .relayedCopyExists = false};
  activate(*companion);
  activate(*companion);
  companion.reset();
  std::filesystem::remove(lidWarningPath());  // a new login
  companion = make();
  activate(*companion);
  EXPECT_EQ(told,
            (std::vector<std::string>{std::string(kMissingHelper), std::string(kSilentHelper),
                                      std::string(kMissingHelper), std::string(kMissingHelper)}));
}

// A repeated event replaces the notification of its kind the server numbered; the other kinds keep
// their own.
TEST_F(CompanionFixture, EachKindOfNotificationReplacesItsLast) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.triggers = {Trigger::externalDisplayConnected()};
  writeSettings(settings);
  auto companion = make();
  const auto expire = [&] {
    companion->command(URLCommand::activate(SessionEnding::after(60)));
    machine.advance(61);
    companion->poll();
  };
  expire();
  machine.snapshot.externalDisplayCount = 1;
  companion->poll();
  machine.snapshot.externalDisplayCount = 0;
  companion->poll();
  expire();
  std::vector<std::uint32_t> replaced;
  for (const Notification& n : desktop.notifications) replaced.push_back(n.replacesId);
  // The session's end numbered 1, the trigger's start 2, which its stop replaces.
  EXPECT_EQ(replaced, (std::vector<std::uint32_t>{0, 0, 2, 1}));
}

// Switched off, nothing is sent; without a session bus nothing is sent and that is logged once; a
// server that fails is logged once for each distinct failure.
TEST_F(CompanionFixture, NotificationsOffMissingOrFailingCostOneLineAtMost) {
  const auto expireTwice = [&](Companion& companion) {
    for (int i = 0; i < 2; ++i) {
      companion.command(URLCommand::activate(SessionEnding::after(60)));
      machine.advance(61);
      companion.poll();
    }
  };
  const auto linesWith = [&](std::string_view part) {
    return std::ranges::count_if(
        machine.log, [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  CompanionSettings settings = CompanionSettings::defaults();
  settings.showNotifications = false;
  writeSettings(settings);
  expireTwice(*make());
  EXPECT_TRUE(desktop.notifications.empty());

  writeSettings(CompanionSettings::defaults());
  sessionBus = false;
  expireTwice(*make());
  EXPECT_TRUE(desktop.notifications.empty());
  EXPECT_EQ(linesWith("no session bus"), 1);

  sessionBus = true;
  desktop.notificationError = "org.freedesktop.DBus.Error.ServiceUnknown: no notification server";
  auto companion = make();
  expireTwice(*companion);
  companion->step();  // the answer to the last one comes in
  EXPECT_EQ(desktop.notifications.size(), 2u);
  EXPECT_EQ(linesWith("a notification was not shown: org.freedesktop.DBus.Error.ServiceUnknown"),
            1);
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

  // A connection that subscribed, once the loop took the two turns that accept and read it.
  UniqueFd subscribe() {
    UniqueFd client = testing::connectTo(socketPath);
    EXPECT_TRUE(testing::sendBytes(client, frame(kSubscribeSelector, "")));
    EXPECT_TRUE(service->step());
    EXPECT_TRUE(service->step());
    return client;
  }

  // The states sent to `client` so far, without waiting for more.
  static std::vector<CompanionState> pushed(const UniqueFd& client) {
    FrameReader reader;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::recv(client.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      reader.append(std::string_view(buffer, static_cast<std::size_t>(count)));
    std::vector<CompanionState> states;
    while (std::optional<Frame> next = reader.next()) {
      EXPECT_EQ(next->selector, kStateSelector);
      states.push_back(CompanionState::fromJson(JsonValue(parseJson(next->payload))));
    }
    EXPECT_EQ(reader.pending(), 0u);
    return states;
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
      {"settings that do not decode", frame(kSettingsSelector, "{}"),
       std::string(kSettingsSelector)},
      {"a subscription with a payload", frame(kSubscribeSelector, "{}"), std::nullopt},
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

// A subscriber has the state at once, then each change whoever made it, polled at the poll
// interval (never the resting one, never faster), and nothing when only the instant moved.
TEST_F(ServiceLoop, ASubscriberIsSentEachChangeOfTheState) {
  ASSERT_TRUE(service->step());  // the first turn polls; nothing is watched
  const UniqueFd subscriber = subscribe();
  std::vector<CompanionState> states = pushed(subscriber);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_FALSE(states[0].keepingAwake);

  const int before = machine.snapshots;
  now = now + 4.9;
  ASSERT_TRUE(service->step());
  EXPECT_EQ(machine.snapshots, before);
  now = now + 0.1;
  ASSERT_TRUE(service->step());
  EXPECT_EQ(machine.snapshots, before + 1);
  EXPECT_TRUE(pushed(subscriber).empty());

  ASSERT_TRUE(
      ask(frame(kCommandSelector, commandToJson(URLCommand::activate(SessionEnding::after(60))))));
  states = pushed(subscriber);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_TRUE(states[0].keepingAwake);
  ASSERT_TRUE(states[0].session);

  // The session runs out between commands: the poll that finds it tells the subscriber.
  now = now + 61;
  machine.advance(61);
  ASSERT_TRUE(service->step());
  states = pushed(subscriber);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].reason, AwakeDecision::Reason::expired);
  // The next poll finds the reason back at idle, the ending kept; the one after, nothing new.
  now = now + 5;
  machine.advance(5);
  ASSERT_TRUE(service->step());
  states = pushed(subscriber);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].reason, AwakeDecision::Reason::idle);
  EXPECT_EQ(states[0].lastEnding, AwakeDecision::Reason::expired);
  now = now + 5;
  machine.advance(5);
  ASSERT_TRUE(service->step());
  EXPECT_TRUE(pushed(subscriber).empty());
}

// A settings write that decodes replaces the file, as it reads back, and acts at once; one that
// does not is refused with where it is wrong, and the file stays as it was.
TEST_F(ServiceLoop, SettingsAreWrittenWhenTheyDecodeAndRefusedWithThePlaceOtherwise) {
  ASSERT_TRUE(service->step());
  const UniqueFd subscriber = subscribe();
  ASSERT_EQ(pushed(subscriber).size(), 1u);

  CompanionSettings wanted = CompanionSettings::defaults();
  wanted.policy.mode = AwakeMode::systemOnly;
  wanted.triggers = {Trigger::volumeMounted("Backup")};
  wanted.showNotifications = false;
  std::optional<Frame> answer = ask(frame(kSettingsSelector, wanted.toJson().dump()));
  ASSERT_TRUE(answer);
  Json json = parseJson(answer->payload);
  EXPECT_TRUE(json.at("refused").is_null()) << json.at("refused");
  EXPECT_EQ(json.at("path"), settingsPath());
  EXPECT_EQ(CompanionSettings::fromJson(JsonValue(json.at("settings"))), wanted);
  const std::optional<std::string> written = testing::contents(settingsPath());
  ASSERT_TRUE(written);
  EXPECT_EQ(CompanionSettings::fromJson(JsonValue(parseJson(*written))), wanted);
  EXPECT_EQ(testing::fileMode(settingsPath()), 0600);
  const std::vector<CompanionState> states = pushed(subscriber);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].policy.mode, AwakeMode::systemOnly);

  Json broken = wanted.toJson();
  broken["triggers"][0] = Json{{"batteryAtLeast", Json::object()}};
  struct Case {
    std::string payload;
    std::string refused;
  };
  const Case cases[] = {
      {broken.dump(), "triggers.Index 0.batteryAtLeast: No value associated with key \"percent\"."},
      {"{\"policy\":", "line 1, column 11: not valid JSON"},
  };
  for (const Case& c : cases) {
    answer = ask(frame(kSettingsSelector, c.payload));
    ASSERT_TRUE(answer) << c.payload;
    json = parseJson(answer->payload);
    ASSERT_TRUE(json.at("refused").is_string()) << c.payload;
    EXPECT_TRUE(json.at("refused").get<std::string>().starts_with(c.refused)) << json.at("refused");
    EXPECT_EQ(CompanionSettings::fromJson(JsonValue(json.at("settings"))), wanted);
    EXPECT_EQ(testing::contents(settingsPath()), written);
    EXPECT_TRUE(pushed(subscriber).empty());
  }
  // A write of some members changes those alone: what it leaves out stays as it is in force.
  answer = ask(frame(kSettingsSelector, R"({"policy": {"preventDiskIdle": true}})"));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(parseJson(answer->payload).at("refused").is_null()) << answer->payload;
  wanted.policy.preventDiskIdle = true;
  EXPECT_EQ(CompanionSettings::fromJson(JsonValue(parseJson(*testing::contents(settingsPath())))),
            wanted);

  // A read has no "refused".
  answer = ask(frame(kSettingsSelector, ""));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(parseJson(answer->payload).contains("refused"));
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
