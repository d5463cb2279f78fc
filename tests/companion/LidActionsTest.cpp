// The desktop's own lid action for the length of a lid lease: who acts on the lid, the settings
// changed and put back only where they are still ours, the record kept across a crash, the session
// locked on a closed lid; and the desktops' settings files and tool as the real backends use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "companion/DesktopLidSettings.hpp"
#include "companion/IniText.hpp"
#include "companion/LidActions.hpp"
#include "platform/logind/InhibitorLock.hpp"
#include "support/FakeLidActions.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {

void PrintTo(const LidHandling& handling, std::ostream* out) {
  *out << handling.toJson().dump();
}

namespace {

using testing::FakeDesktopLid;
using testing::TempDir;

TEST(FindLidActor, TheFirstLidLockOfThePersonNamesWhoActs) {
  const auto lock = [](std::string who, std::string what = "handle-lid-switch",
                       std::string mode = "block", std::uint32_t uid = 1000, std::string why = "") {
    return InhibitorEntry{std::move(what), std::move(who), std::move(why), std::move(mode), uid, 7};
  };
  // As the real programs take their locks: MATE's and Cinnamon's under the user's login name.
  const auto named = [&](std::string who, std::string what, std::string why) {
    return lock(std::move(who), std::move(what), "block", 1000, std::move(why));
  };
  struct Case {
    std::vector<InhibitorEntry> entries;
    std::string process;
    LidActor expected;
  };
  const Case cases[] = {
      {{}, "", LidActor::loginManager},
      {{lock("PowerDevil", "handle-power-key:handle-suspend-key:handle-lid-switch")},
       "",
       LidActor::kde},
      {{lock("xfce4-power-manager")}, "", LidActor::xfce},
      {{lock("Mate power manager")}, "", LidActor::mate},
      {{lock("lxqt-powermanagment")}, "", LidActor::lxqt},
      {{named("root", "handle-power-key:handle-suspend-key:handle-lid-switch",
              "Mate power manager handles these events")},
       "",
       LidActor::mate},
      {{named("person", "handle-power-key:handle-suspend-key:handle-lid-switch",
              "Mate power manager handles these events")},
       "mate-power-mana",
       LidActor::mate},
      {{named("root", "handle-lid-switch", "Multiple displays attached")},
       "csd-power",
       LidActor::cinnamon},
      {{named("person", "handle-lid-switch", "LidWatcher is in da house!")},
       "lxqt-powermanag",
       LidActor::lxqt},
      // Known by its program where its name says nothing.
      {{lock("tester")}, "csd-power", LidActor::cinnamon},
      {{lock("tester")}, "org_kde_powerde", LidActor::kde},
      {{lock("tester")}, "gsd-power", LidActor::loginManager},
      {{lock("Some tool")}, "sometool", LidActor::other},
      // Not the lid, not blocking, another person's desktop, the helper's own lock.
      {{lock("PowerDevil", "sleep:idle")}, "", LidActor::loginManager},
      {{lock("PowerDevil", "handle-lid-switch", "delay")}, "", LidActor::loginManager},
      {{lock("PowerDevil", "handle-lid-switch", "block", 1001)}, "", LidActor::loginManager},
      {{lock("Tarnwick Lid", "sleep:handle-lid-switch", "block", 1000),
        lock("xfce4-power-manager")},
       "",
       LidActor::xfce},
  };
  for (const Case& c : cases) {
    const FoundLidActor found =
        findLidActor(c.entries, 1000, [&](std::uint32_t) { return c.process; }, {"Tarnwick Lid"});
    EXPECT_EQ(found.actor, c.expected) << (c.entries.empty() ? "none" : c.entries.front().who);
  }
}

TEST(LidSettingPutBack, OnlyAValueStillOursGoesBack) {
  struct Case {
    std::optional<std::string> found;
    std::optional<std::string> now;
    std::optional<std::optional<std::string>> expected;
  };
  const Case cases[] = {
      {"1", "0", std::optional<std::string>("1")},
      {std::nullopt, "0", std::optional<std::string>()},
      // The person chose another value, or unset it, while the lease held.
      {"1", "2", std::nullopt},
      {"1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valueToPutBack({"key", c.found, "0"}, c.now), c.expected)
        << c.found.value_or("unset") << " " << c.now.value_or("unset");
}

TEST(LidRecord, RoundTripsAndRefusesAnUnknownActor) {
  const LidRecord record{LidActor::mate,
                         {{"org.mate.power-manager button-lid-ac", "'suspend'", "'nothing'"},
                          {"file|[General]|key", std::nullopt, "-1"}}};
  const Json json = record.toJson();
  EXPECT_EQ(json["settings"][1]["found"], Json());
  EXPECT_EQ(LidRecord::fromJson(JsonValue(json)), record);
  Json unknown = json;
  unknown["actor"] = "gnome";
  EXPECT_THROW((void)LidRecord::fromJson(JsonValue(unknown)), DecodingError);
}

// Each edit changes only its key's line, and adding then removing a key gives the text back byte
// for byte.
TEST(IniText, EditsOneKeyAndKeepsEveryOtherByte) {
  const std::string kde =
      "[AC]\nicon=battery-charging\n\n[AC][HandleButtonEvents]\nlidAction=1\npowerButtonAction=16\n"
      "\n# a comment\n[Battery][HandleButtonEvents]\npowerButtonAction=16\n";
  struct Case {
    std::string text;
    std::string header;
    std::string key;
    std::optional<std::string> value;
    std::string expected;
    /// Whether putting the value found back gives the text back.
    bool roundTrip = true;
  };
  const Case cases[] = {
      {kde, "[AC][HandleButtonEvents]", "lidAction", "0",
       "[AC]\nicon=battery-charging\n\n[AC][HandleButtonEvents]\nlidAction=0\npowerButtonAction="
       "16\n"
       "\n# a comment\n[Battery][HandleButtonEvents]\npowerButtonAction=16\n"},
      {kde, "[Battery][HandleButtonEvents]", "lidAction", "0", kde + "lidAction=0\n"},
      {kde, "[AC][SuspendAndShutdown]", "LidAction", "0",
       kde + "\n[AC][SuspendAndShutdown]\nLidAction=0\n"},
      {"[General]\nshowIcon=true", "[General]", "lidClosedAction", "-1",
       "[General]\nshowIcon=true\nlidClosedAction=-1\n", false},
      {"", "[General]", "lidClosedAction", "-1", "[General]\nlidClosedAction=-1\n"},
      // Spaces around "=" are read as KConfig reads them, and kept.
      {"[G]\n key = 5 \nother=1\n", "[G]", "key", "0", "[G]\n key = 0 \nother=1\n"},
      {"[G]\nkey=5\nother=1\n", "[G]", "key", std::nullopt, "[G]\nother=1\n", false},
      {"[G]\nother=1\n", "[G]", "key", std::nullopt, "[G]\nother=1\n"},
  };
  for (const Case& c : cases) {
    const std::string changed = withIniValue(c.text, c.header, c.key, c.value);
    EXPECT_EQ(changed, c.expected) << c.header << " " << c.key;
    EXPECT_EQ(iniValue(changed, c.header, c.key), c.value) << c.header << " " << c.key;
    const std::optional<std::string> before = iniValue(c.text, c.header, c.key);
    if (c.roundTrip) {
      EXPECT_EQ(withIniValue(changed, c.header, c.key, before), c.text) << c.header << " " << c.key;
    }
  }
  EXPECT_TRUE(hasIniGroup(kde, "[Battery][HandleButtonEvents]"));
  EXPECT_FALSE(hasIniGroup(kde, "[LowBattery][HandleButtonEvents]"));
  EXPECT_EQ(iniValue(kde, "[Battery][HandleButtonEvents]", "lidAction"), std::nullopt);
}

struct LidActionsFixture : ::testing::Test {
  TempDir folder;
  FakeDesktopLid desktop;
  std::vector<std::string> log;

  LidActionsFixture() {
    desktop.recordPath = folder / "state/tarnwick/lid-actions.json";
    desktop.inhibitors = {FakeDesktopLid::lidLock("PowerDevil")};
    desktop.values = {{"ac", "1"}, {"other", "kept"}};
    desktop.wanted = {{"ac", "0"}, {"battery", "0"}};
  }

  std::unique_ptr<LidActions> make() {
    return std::make_unique<LidActions>(desktop.services(),
                                        [this](std::string_view line) { log.emplace_back(line); });
  }
  bool recordThere() const { return std::filesystem::exists(desktop.recordPath); }
};

// The lease in force leaves the lid alone once, the values found kept before the first write;
// its end puts back exactly what was found, an unset key unset again, and drops the record.
TEST_F(LidActionsFixture, TheLeaseChangesTheLidActionAndItsEndPutsItBack) {
  auto actions = make();
  actions->follow(true);
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"set ac 0", "set battery 0", "apply"}));
  EXPECT_EQ(desktop.recordAtWrite, (std::vector<bool>{true, true}));
  EXPECT_EQ(
      actions->handling(),
      (LidHandling{.actor = "kde", .holder = "PowerDevil", .done = "leftAlone", .problem = {}}));
  actions->follow(true);
  EXPECT_EQ(desktop.calls.size(), 3U) << "left alone once per lease";

  desktop.calls.clear();
  actions->follow(false);
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"set ac 1", "unset battery", "apply"}));
  EXPECT_EQ(desktop.values, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "kept"}}));
  EXPECT_FALSE(recordThere());
  EXPECT_EQ(actions->handling().done, "none");

  // The next lease reads the values afresh.
  desktop.values["ac"] = "2";
  actions->follow(true);
  actions->follow(false);
  EXPECT_EQ(desktop.values["ac"], "2");
}

TEST_F(LidActionsFixture, AValueThePersonChangedDuringTheLeaseIsTheirs) {
  auto actions = make();
  actions->follow(true);
  desktop.values["ac"] = "3";
  desktop.values.erase("battery");
  desktop.calls.clear();
  actions->follow(false);
  EXPECT_EQ(desktop.calls, std::vector<std::string>{});
  EXPECT_EQ(desktop.values["ac"], "3");
  EXPECT_FALSE(desktop.values.contains("battery"));
  EXPECT_FALSE(recordThere());
}

// A run that ended without putting back leaves its record; the next run puts it back at its
// first step, lease or not, and a lease then finds the person's own values.
TEST_F(LidActionsFixture, TheNextRunPutsBackWhatACrashLeft) {
  for (const bool inForceAtStart : {false, true}) {
    desktop.values = {{"ac", "1"}};
    make()->follow(true);  // ends without follow(false), as a crash does
    ASSERT_TRUE(recordThere());
    ASSERT_EQ(desktop.values["ac"], "0");

    auto next = make();
    next->follow(inForceAtStart);
    if (!inForceAtStart) {
      EXPECT_EQ(desktop.values, (std::map<std::string, std::string>{{"ac", "1"}}));
      EXPECT_FALSE(recordThere());
      continue;
    }
    EXPECT_EQ(desktop.values["ac"], "0");
    next->follow(false);
    EXPECT_EQ(desktop.values, (std::map<std::string, std::string>{{"ac", "1"}}))
        << "the record of the second lease holds the first one's values found";
  }
}

// A value that cannot be put back now stays in the record and goes back later, at the next
// follow or the next run.
TEST_F(LidActionsFixture, WhatCannotBePutBackNowIsKeptForLater) {
  auto actions = make();
  actions->follow(true);
  desktop.unreachable = true;
  actions->follow(false);
  EXPECT_TRUE(recordThere());
  desktop.unreachable = false;
  make()->follow(false);
  EXPECT_EQ(desktop.values, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "kept"}}));
  EXPECT_FALSE(recordThere());
}

TEST_F(LidActionsFixture, WhoActsDecidesWhatIsDone) {
  struct Case {
    std::vector<InhibitorEntry> inhibitors;
    std::optional<std::string> failingKey;
    LidHandling expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{},
       std::nullopt,
       {.actor = "loginManager", .holder = "", .done = "notNeeded", .problem = {}},
       {}},
      {{FakeDesktopLid::lidLock("Some tool")},
       std::nullopt,
       {.actor = "other", .holder = "Some tool", .done = "notChanged", .problem = {}},
       {}},
      // A write that fails is told, and what was written goes back with the lease.
      {{FakeDesktopLid::lidLock("PowerDevil")},
       "battery",
       {.actor = "kde", .holder = "PowerDevil", .done = "notChanged", .problem = "write battery"},
       {"set ac 0", "apply", "set ac 1", "apply"}},
  };
  for (const Case& c : cases) {
    desktop.inhibitors = c.inhibitors;
    desktop.failingKey = c.failingKey;
    desktop.calls.clear();
    auto actions = make();
    actions->follow(true);
    LidHandling handling = actions->handling();
    if (handling.problem && c.expected.problem)
      handling.problem = handling.problem->substr(0, c.expected.problem->size());
    EXPECT_EQ(handling, c.expected) << c.expected.actor;
    actions->follow(false);
    EXPECT_EQ(desktop.calls, c.calls) << c.expected.actor;
    EXPECT_FALSE(recordThere()) << c.expected.actor;
  }
}

// A closed lid while the lease is in force locks the session once per closing, whoever acts on the
// lid; without a lease nothing follows the lid.
TEST_F(LidActionsFixture, AClosedLidDuringTheLeaseLocksTheSession) {
  desktop.inhibitors = {};
  auto actions = make();
  actions->follow(false);
  EXPECT_FALSE(desktop.lidWatched);
  desktop.lidClosed = true;
  actions->serveLid();
  EXPECT_EQ(desktop.locks, 0);

  actions->follow(true);  // already closed as the lease comes in force
  EXPECT_TRUE(desktop.lidWatched);
  EXPECT_EQ(desktop.locks, 1);
  actions->serveLid();
  actions->follow(true);
  EXPECT_EQ(desktop.locks, 1) << "one lock per closing";
  desktop.lidClosed = false;
  actions->serveLid();
  desktop.lidClosed = true;
  actions->serveLid();
  EXPECT_EQ(desktop.locks, 2);
  actions->follow(false);
  EXPECT_FALSE(desktop.lidWatched);
}

// KDE's files as the real backend changes them: both layouts, each file kept byte for byte but for
// the lid's keys, a file made only for them removed again; LXQt's likewise.
TEST(DesktopLidSettings, KdeAndLxqtFilesAreChangedAndPutBackByteForByte) {
  const TempDir config;
  const std::string plasma5 =
      "[AC]\nicon=battery-charging\n\n[AC][HandleButtonEvents]\nlidAction=1\npowerButtonAction=16\n"
      "\n[LowBattery][HandleButtonEvents]\nlidAction=1\n";
  testing::writeFile(config / "powermanagementprofilesrc", plasma5, 0640);
  const std::unique_ptr<PowerManagerSettings> kde =
      desktopLidSettings(LidActor::kde, {.configHome = config.path(), .gsettings = "/absent"});
  ASSERT_TRUE(kde);
  const auto wanted = kde->wanted();
  ASSERT_TRUE(wanted);
  EXPECT_EQ(*wanted,
            (std::vector<std::pair<std::string, std::string>>{
                {"powerdevilrc|[AC][SuspendAndShutdown]|LidAction", "0"},
                {"powerdevilrc|[Battery][SuspendAndShutdown]|LidAction", "0"},
                {"powerdevilrc|[LowBattery][SuspendAndShutdown]|LidAction", "0"},
                {"powermanagementprofilesrc|[AC][HandleButtonEvents]|lidAction", "0"},
                {"powermanagementprofilesrc|[LowBattery][HandleButtonEvents]|lidAction", "0"},
            }));
  std::vector<std::optional<std::string>> found;
  for (const auto& [key, ours] : *wanted) {
    found.push_back(*kde->read(key));
    ASSERT_TRUE(kde->write(key, ours)) << key;
  }
  EXPECT_EQ(found[0], std::nullopt);
  EXPECT_EQ(found[3], "1");
  EXPECT_EQ(*kde->read("powermanagementprofilesrc|[AC][HandleButtonEvents]|lidAction"), "0");
  EXPECT_EQ(*kde->read("powerdevilrc|[Battery][SuspendAndShutdown]|LidAction"), "0");
  EXPECT_EQ(std::filesystem::status(config / "powermanagementprofilesrc").permissions(),
            std::filesystem::perms(0640));
  for (std::size_t i = 0; i < wanted->size(); ++i)
    ASSERT_TRUE(kde->write((*wanted)[i].first, found[i]));
  EXPECT_EQ(testing::readFile(config / "powermanagementprofilesrc"), plasma5);
  EXPECT_FALSE(std::filesystem::exists(config / "powerdevilrc"));

  // LXQt rereads only its lid watcher's switch while it runs: that is the key, its lid actions are
  // left as they are.
  std::filesystem::create_directories(config / "lxqt");
  const std::string lxqt = "[General]\nlidClosedAcAction=4\nshowIcon=true\n";
  testing::writeFile(config / "lxqt/lxqt-powermanagement.conf", lxqt);
  const std::unique_ptr<PowerManagerSettings> qt =
      desktopLidSettings(LidActor::lxqt, {.configHome = config.path(), .gsettings = "/absent"});
  const std::string key = "lxqt/lxqt-powermanagement.conf|[General]|enableLidWatcher";
  EXPECT_EQ(*qt->wanted(), (std::vector<std::pair<std::string, std::string>>{{key, "false"}}));
  EXPECT_EQ(*qt->read(key), std::nullopt);
  ASSERT_TRUE(qt->write(key, "false"));
  EXPECT_EQ(testing::readFile(config / "lxqt/lxqt-powermanagement.conf"),
            "[General]\nlidClosedAcAction=4\nshowIcon=true\nenableLidWatcher=false\n");
  ASSERT_TRUE(qt->write(key, std::nullopt));
  EXPECT_EQ(testing::readFile(config / "lxqt/lxqt-powermanagement.conf"), lxqt);
}

// MATE's and Cinnamon's settings through the tool, a stand-in that keeps each key in a file: the
// value read goes back exactly as the tool wrote it, and the tool's failure is an error.
TEST(DesktopLidSettings, GSettingsValuesGoThroughTheToolAsWritten) {
  const TempDir dir;
  testing::writeFile(dir / "gsettings",
                     "#!/bin/sh\n"
                     "store=\"" +
                         dir.path() +
                         "/$2.$3\"\n"
                         "echo \"$@\" >> \"" +
                         dir.path() +
                         "/calls\"\n"
                         "case $1 in\n"
                         "  get) [ -f \"$store\" ] || exit 1; cat \"$store\"; echo ;;\n"
                         "  set) printf '%s' \"$4\" > \"$store\" ;;\n"
                         "esac\n",
                     0755);
  testing::writeFile(dir / "org.mate.power-manager.button-lid-ac", "'suspend'");
  testing::writeFile(dir / "org.mate.power-manager.button-lid-battery", "'hibernate'");
  const std::unique_ptr<PowerManagerSettings> mate = desktopLidSettings(
      LidActor::mate, {.configHome = dir.path(), .gsettings = dir / "gsettings"});
  ASSERT_TRUE(mate);
  const auto wanted = mate->wanted();
  ASSERT_TRUE(wanted);
  ASSERT_EQ(wanted->size(), 2U);
  EXPECT_EQ(wanted->front(), (std::pair<std::string, std::string>{
                                 "org.mate.power-manager button-lid-ac", "'nothing'"}));
  EXPECT_EQ(*mate->read(wanted->back().first), "'hibernate'");
  ASSERT_TRUE(mate->write(wanted->front().first, "'nothing'"));
  EXPECT_EQ(testing::readFile(dir / "org.mate.power-manager.button-lid-ac"), "'nothing'");
  EXPECT_EQ(testing::readFile(dir / "calls"),
            "get org.mate.power-manager button-lid-battery\n"
            "set org.mate.power-manager button-lid-ac 'nothing'\n");

  const std::unique_ptr<PowerManagerSettings> cinnamon = desktopLidSettings(
      LidActor::cinnamon, {.configHome = dir.path(), .gsettings = dir / "gsettings"});
  ASSERT_TRUE(cinnamon);
  EXPECT_FALSE(cinnamon->read("org.cinnamon.settings-daemon.plugins.power lid-close-ac-action"))
      << "a schema the tool does not know";
  EXPECT_EQ(desktopLidSettings(LidActor::loginManager, {}), nullptr);
  EXPECT_EQ(desktopLidSettings(LidActor::other, {}), nullptr);
}

// The test-only program with the real login manager's list (the stand-in's) and LXQt's real
// settings file: status names who acts, leave changes the file and keeps the record, restore puts
// the file back byte for byte and drops the record.
TEST(LidActionsForTests, LeavesAndRestoresTheDesktopFoundOnTheBus) {
  const testing::PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const TempDir dir;
  const std::string state = dir / "lid-actions.json";
  std::filesystem::create_directories(dir / "config/lxqt");
  const std::string conf = dir / "config/lxqt/lxqt-powermanagement.conf";
  const std::string found = "[General]\nlidClosedAction=1\nshowIcon=true\n";
  testing::writeFile(conf, found);
  const auto run = [&](const std::string& mode) {
    testing::ChildProcess child(
        {TARNWICK_LID_ACTIONS_FOR_TESTS, mode, "--state=" + state, "--config=" + (dir / "config")},
        dir.path());
    const std::optional<int> status = child.waitForExit();
    return std::pair{status.value_or(-1), parseJson(child.standardOutput())};
  };

  auto [status, json] = run("status");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(json["actor"], "loginManager");

  Result<UniqueFd> lock = takeInhibitorLock("handle-lid-switch", "lxqt-powermanagment",
                                            "LidWatcher is in da house!", "block");
  ASSERT_TRUE(lock) << lock.error().message();
  std::tie(status, json) = run("status");
  EXPECT_EQ(json["actor"], "lxqt");

  std::tie(status, json) = run("leave");
  EXPECT_EQ(status, 0) << json.dump();
  EXPECT_EQ(json["done"], "leftAlone");
  EXPECT_EQ(iniValue(testing::readFile(conf), "[General]", "enableLidWatcher"), "false");
  EXPECT_EQ(iniValue(testing::readFile(conf), "[General]", "lidClosedAction"), "1");
  EXPECT_TRUE(std::filesystem::exists(state));

  std::tie(status, json) = run("restore");
  EXPECT_EQ(status, 0) << json.dump();
  EXPECT_EQ(testing::readFile(conf), found);
  EXPECT_FALSE(std::filesystem::exists(state));
}

// Xfce's property and KDE's reparse over a real session bus with stand-ins of xfconf and KDE's
// power management: the property unset at first is set, then told false (the power manager does not
// heed a property removed) and unset again as it was found; one set to false goes back to false;
// KDE's power management is told to reread and refresh.
TEST(DesktopLidSettings, XfconfAndKdesReparseGoOverTheSessionBus) {
  const std::string property = "/xfce4-power-manager/logind-handle-lid-switch";
  for (const std::optional<std::string>& found :
       {std::optional<std::string>(), std::optional<std::string>("false")}) {
    testing::PrivateDaemon session("session", "DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(session.up()) << session.startError();
    std::vector<std::string> argv{"/usr/bin/python3", TARNWICK_STAND_IN_DESKTOP_SETTINGS};
    if (found) argv.insert(argv.end(), {"xfce4-power-manager", property, *found});
    testing::ChildProcess standIn(argv, session.folder().path());
    ASSERT_TRUE(testing::ChildProcess::eventually(
        [&] { return standIn.standardOutput().starts_with("ready\n"); }, std::chrono::seconds(10)))
        << standIn.standardError();

    const std::unique_ptr<PowerManagerSettings> xfce = desktopLidSettings(LidActor::xfce, {});
    const auto wanted = xfce->wanted();
    ASSERT_TRUE(wanted);
    EXPECT_EQ(*wanted, (std::vector<std::pair<std::string, std::string>>{{property, "true"}}));
    const Result<std::optional<std::string>> before = xfce->read(property);
    ASSERT_TRUE(before) << before.error().message();
    EXPECT_EQ(*before, found);
    ASSERT_TRUE(xfce->write(property, "true"));
    EXPECT_EQ(*xfce->read(property), "true");
    ASSERT_TRUE(xfce->write(property, found));
    EXPECT_EQ(*xfce->read(property), found);
    EXPECT_FALSE(xfce->write(property, "yes")) << "a boolean, nothing else";

    const TempDir config;
    const std::unique_ptr<PowerManagerSettings> kde =
        desktopLidSettings(LidActor::kde, {.configHome = config.path(), .gsettings = "/absent"});
    ASSERT_TRUE(kde->apply());
    const std::string expected = std::string("ready\nset xfce4-power-manager ") + property +
                                 " true\n" + "set xfce4-power-manager " + property + " false\n" +
                                 (found ? "" : "reset xfce4-power-manager " + property + "\n") +
                                 "reparseConfiguration\nrefreshStatus\n";
    EXPECT_TRUE(testing::ChildProcess::eventually(
        [&] { return standIn.standardOutput() == expected; }, std::chrono::seconds(10)))
        << standIn.standardOutput();
  }
}

}  // namespace
}  // namespace tarnwick
