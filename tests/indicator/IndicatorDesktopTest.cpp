// The indicator and the service's notifications on a real headless desktop: Xvfb, a private session
// bus, xfce4-panel's status tray (a real watcher and host) and dunst. The service runs in a sandbox
// of power supplies and display connectors, with the stand-in login manager on a private system
// bus holding its locks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/URLCommand.hpp"
#include "platform/ipc/Request.hpp"
#include "support/DesktopSession.hpp"
#include "support/PrivateBus.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::DesktopSession;
using testing::MenuEntry;
using testing::PrivateBus;
using testing::ShownNotification;
using testing::TempDir;
using testing::TrayItem;
namespace fs = std::filesystem;

const std::string kSessionLock =
    "inhibit \"idle\" \"Tarnwick\" \"keeping awake: a session runs\" \"block\"";
const std::string kReleased = "released \"Tarnwick\"";

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

/// The desktop, the system bus, and the service in the desktop's folders with a sandbox of power
/// supplies and display connectors.
class RealDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DesktopSession::unavailable(); !why.empty()) GTEST_SKIP() << why;
    bus = std::make_unique<PrivateBus>(TARNWICK_STAND_IN_LOGIND);
    ASSERT_TRUE(bus->up()) << bus->startError();
    desktop = std::make_unique<DesktopSession>();
    ASSERT_TRUE(desktop->up()) << desktop->startError();
    const TempDir& home = desktop->folder();
    fs::create_directories(home / "machine/power/AC");
    fs::create_directories(home / "machine/power/BAT0");
    fs::create_directories(home / "machine/drm/card0-HDMI-A-1");
    fs::create_directories(home / "machine/proc");
    fs::create_directories(home / "config/tarnwick");
    testing::writeFile(home / "machine/mountinfo", "");
    plug(true, 80);
    connectDisplay(false);
  }

  void TearDown() override {
    indicator.reset();
    service.reset();
    desktop.reset();
    bus.reset();
  }

  std::string machine(const std::string& part) const {
    return desktop->folder() / ("machine/" + part);
  }

  void plug(bool online, int percent) const {
    testing::replaceFile(
        machine("power/AC/uevent"),
        std::string("POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=") + (online ? "1" : "0") + "\n");
    testing::replaceFile(machine("power/BAT0/uevent"),
                         "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                         "POWER_SUPPLY_CAPACITY=" +
                             std::to_string(percent) + "\n");
  }

  void connectDisplay(bool connected) const {
    testing::replaceFile(machine("drm/card0-HDMI-A-1/status"),
                         connected ? "connected\n" : "disconnected\n");
  }

  void writeSettings(const CompanionSettings& settings) const {
    testing::writeFile(desktop->folder() / "config/tarnwick/settings.json",
                       settings.toJson().dump());
  }

  std::vector<std::string> sessionCommand(std::initializer_list<std::string> rest) const {
    std::vector<std::string> argv = desktop->environment();
    argv.emplace_back("TZ=UTC");
    argv.insert(argv.end(), rest);
    return argv;
  }

  /// The service, polling every `pollInterval` seconds (the shipped one's 5 by default).
  void startService(const std::string& pollInterval = "5") {
    fs::create_directories(desktop->folder() / "service");
    service = std::make_unique<ChildProcess>(
        sessionCommand({TARNWICK_COMPANION_FOR_TESTS, "--power-supplies=" + machine("power"),
                        "--drm=" + machine("drm"), "--proc=" + machine("proc"),
                        "--mountinfo=" + machine("mountinfo"), "--poll-interval=" + pollInterval,
                        "--serve"}),
        desktop->folder() / "service");
    ASSERT_TRUE(service->waitForError("serving as tarnwick-companion")) << service->standardError();
  }

  /// Runs `tarnwick` with `arguments` in the session; its standard output.
  std::string command(std::initializer_list<std::string> arguments) const {
    std::vector<std::string> argv = sessionCommand({TARNWICK_COMMAND});
    argv.insert(argv.end(), arguments);
    const TempDir folder;
    ChildProcess run(argv, folder.path());
    EXPECT_TRUE(exitedWith(run.waitForExit(), 0)) << run.standardError();
    return run.standardOutput();
  }

  /// Sends `command` to the service as the indicator does, on a connection of its own.
  void send(const URLCommand& command) const {
    const Result<Frame> answer =
        request(desktop->folder() / ("run/" + std::string(kCompanionServiceName)), kCommandSelector,
                commandToJson(command), std::chrono::seconds(10));
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->selector, kStateSelector);
  }

  /// Waits for a notification of the service's with these words, shown after the first `after`.
  std::optional<ShownNotification> waitForNotice(const std::string& summary,
                                                 const std::string& body,
                                                 std::size_t after = 0) const {
    return desktop->waitForNotification([&](const ShownNotification& n) {
      return n.appName == "Tarnwick" && n.summary == summary && n.body == body &&
             std::ranges::count_if(desktop->notifications(), [&](const ShownNotification& m) {
               return m.summary == summary && m.body == body;
             }) > static_cast<std::ptrdiff_t>(after);
    });
  }

  /// Starts the indicator in the session, its output in a folder of its own.
  std::unique_ptr<ChildProcess> startIndicator(const std::string& folder = "indicator") const {
    fs::create_directories(desktop->folder() / folder);
    return std::make_unique<ChildProcess>(
        // Under the address sanitizer, Qt's D-Bus library keeps a few bytes of the tray's
        // connection to the end of the process; the indicator's own code is leak-checked in
        // IndicatorTest.
        sessionCommand({"QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0", TARNWICK_INDICATOR}),
        desktop->folder() / folder);
  }

  /// Runs the screen grabber with `arguments` (ScreenGrab.cpp).
  void grabber(std::initializer_list<std::string> arguments) const {
    std::vector<std::string> argv = sessionCommand({"QT_QPA_PLATFORM=xcb", SCREEN_GRAB});
    argv.insert(argv.end(), arguments);
    const TempDir folder;
    ChildProcess grab(argv, folder.path());
    EXPECT_TRUE(exitedWith(grab.waitForExit(), 0)) << grab.standardError();
  }

  /// Saves the panel in the screen's top left corner beside the test as `name`, magnified four
  /// times so that each of the icon's pixels shows.
  void screenshot(const std::string& name) const {
    grabber({std::string(SCREENSHOT_DIR "/") + name, "170", "60", "4"});
  }

  /// Opens the item's menu in the panel with a right click on the tray's first icon, saves the
  /// screen's corner with the menu beside the test as `name`, and closes the menu again.
  void menuScreenshot(const std::string& name) const {
    grabber({"--click", "62", "17", "3"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    grabber({std::string(SCREENSHOT_DIR "/") + name, "560", "290", "2"});
    grabber({"--click", "900", "700", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  /// Types `keys` (ScreenGrab's --keys) into the window that has the keyboard, and gives the
  /// program a moment to act on them.
  void type(std::initializer_list<std::string> keys) const {
    std::vector<std::string> arguments{"--keys"};
    arguments.insert(arguments.end(), keys);
    std::vector<std::string> argv = sessionCommand({"QT_QPA_PLATFORM=xcb", SCREEN_GRAB});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const TempDir folder;
    ChildProcess keyboard(argv, folder.path());
    EXPECT_TRUE(exitedWith(keyboard.waitForExit(), 0)) << keyboard.standardError();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<DesktopSession> desktop;
  std::unique_ptr<ChildProcess> service;
  std::unique_ptr<ChildProcess> indicator;
};

/// The entry labelled `label`, which the test needs.
MenuEntry entry(const std::vector<MenuEntry>& entries, const std::string& label) {
  const std::optional<MenuEntry> found = testing::findMenuEntry(entries, label);
  if (!found) ADD_FAILURE() << "no menu entry \"" << label << "\"";
  return found.value_or(MenuEntry{});
}

// The indicator's item in the panel's tray: its menu as a person sees it; a click on "1 hour"
// reaches the service and the login manager's lock follows; a command given elsewhere changes the
// icon and tooltip by the service's push (well before the 5 s poll); a left click toggles; the
// item comes back when the panel restarts; Quit ends it and its item leaves the tray.
TEST_F(RealDesktop, TheIndicatorShowsTheStateAndChangesItInARealTray) {
  startService();
  indicator = startIndicator();
  const std::optional<TrayItem> item = desktop->waitForItem();
  ASSERT_TRUE(item) << indicator->standardError();
  EXPECT_EQ(desktop->itemProperty(*item, "Id"), "Tarnwick");
  EXPECT_EQ(desktop->itemProperty(*item, "Title"), "Tarnwick");
  // The tooltip names the application over the state's line.
  const auto title = [&] { return desktop->itemToolTip(*item).title; };
  const auto titleBecomes = [&](const std::string& start, std::chrono::seconds deadline) {
    return ChildProcess::eventually([&] { return title().starts_with("Tarnwick\n" + start); },
                                    deadline);
  };
  ASSERT_TRUE(titleBecomes("Not keeping awake.", std::chrono::seconds(10))) << title();

  // As a tray does before it shows the menu; the switches then read the settings in force.
  desktop->menuAboutToShow(*item, 0);
  const std::string lowBattery = "Stop on low battery (below 10 %)";
  std::vector<MenuEntry> entries;
  EXPECT_TRUE(ChildProcess::eventually(
      [&] {
        entries = desktop->menu(*item);
        const std::optional<MenuEntry> found = testing::findMenuEntry(entries, lowBattery);
        return found && found->toggleState == 1;
      },
      std::chrono::seconds(10)))
      << [&] {
           std::string all;
           for (const MenuEntry& e : entries)
             all += e.label + " [" + e.toggleType + " " + std::to_string(e.toggleState) + "]\n";
           return all + indicator->standardError() + service->standardError();
         }();
  const MenuEntry keepAwake = entry(entries, "Keep awake");
  EXPECT_TRUE(keepAwake.hasSubmenu);
  std::vector<std::string> durations;
  for (const MenuEntry& e : entries)
    if (e.parent == keepAwake.id) durations.push_back(e.label);
  EXPECT_EQ(durations, (std::vector<std::string>{"15 minutes", "1 hour", "2 hours", "5 hours",
                                                 "Indefinitely", "Until…"}));
  EXPECT_FALSE(entry(entries, "Not keeping awake.").enabled);
  // The sandbox has no lid helper: the lid item is greyed and unticked and says why.
  const MenuEntry lid =
      entry(entries, "Also with the lid closed — the lid helper is not installed");
  EXPECT_EQ(lid.toggleType, "checkmark");
  EXPECT_EQ(lid.toggleState, 0);
  EXPECT_FALSE(lid.enabled);
  for (const char* label : {"Stop keeping awake", "Suspend now", "Settings…", "Quit"})
    EXPECT_TRUE(entry(entries, label).enabled) << label;
  EXPECT_FALSE(entry(entries, "Start the tarnwick service").visible);

  const std::vector<testing::IconPixmap> offIcon = desktop->itemPixmaps(*item);
  desktop->clickMenuEntry(*item, entry(entries, "1 hour").id);
  ASSERT_TRUE(bus->waitForEvent(kSessionLock)) << bus->events() << service->standardError();
  ASSERT_TRUE(titleBecomes("Keeping awake until ", std::chrono::seconds(10))) << title();
  EXPECT_NE(title().find("(1 h left)"), std::string::npos) << title();
  EXPECT_NE(desktop->itemPixmaps(*item).front().argb, offIcon.front().argb);
  screenshot("indicator-tray-awake.png");
  menuScreenshot("indicator-tray-menu.png");

  // Pushed by the service: within a few seconds, where following by polls would take its 5 s
  // interval and more.
  EXPECT_TRUE(command({"--off"}).starts_with("Not keeping awake."));
  EXPECT_TRUE(titleBecomes("Not keeping awake.", std::chrono::seconds(3))) << title();
  EXPECT_EQ(desktop->itemPixmaps(*item).front().argb, offIcon.front().argb);
  ASSERT_TRUE(bus->waitForEvent(kReleased));

  desktop->callItem(*item, "Activate");
  ASSERT_TRUE(bus->waitForEvent(kSessionLock, 2)) << bus->events();
  EXPECT_TRUE(titleBecomes("Keeping awake until you deactivate it.", std::chrono::seconds(3)))
      << title();
  EXPECT_TRUE(command({"--status"}).starts_with("Keeping awake until you deactivate it."));

  // The panel restarts, its watcher with it: the indicator's item comes back into the new tray.
  ASSERT_TRUE(desktop->restartPanel()) << desktop->startError();
  const std::optional<TrayItem> back = desktop->waitForItem();
  ASSERT_TRUE(back) << indicator->standardError();
  EXPECT_TRUE(desktop->itemToolTip(*back).title.starts_with(
      "Tarnwick\nKeeping awake until you deactivate"));

  // One indicator per session: a second one leaves at once, and the tray keeps one item.
  const std::unique_ptr<ChildProcess> second = startIndicator("second");
  EXPECT_TRUE(exitedWith(second->waitForExit(), 0)) << second->standardError();
  EXPECT_EQ(second->standardError(),
            "tarnwick-indicator: an indicator already runs in this session\n");
  EXPECT_EQ(desktop->registeredItems().size(), 1U);

  // Suspend now ends the session, its locks with it, and asks the login manager to suspend,
  // letting it ask the person.
  entries = desktop->menu(*back);
  desktop->clickMenuEntry(*back, entry(entries, "Suspend now").id);
  EXPECT_TRUE(bus->waitForEvent(kReleased, 2)) << bus->events();
  EXPECT_TRUE(bus->waitForEvent("suspend true")) << bus->events() << indicator->standardError();
  EXPECT_TRUE(command({"--status"}).starts_with("Not keeping awake."));

  entries = desktop->menu(*back);
  desktop->clickMenuEntry(*back, entry(entries, "Quit").id);
  EXPECT_TRUE(exitedWith(indicator->waitForExit(), 0)) << indicator->standardError();
  EXPECT_TRUE(ChildProcess::eventually([&] { return desktop->registeredItems().empty(); },
                                       std::chrono::seconds(10)));
}

// With the service stopped the tray shows the not-running face, greys what asks the service and
// offers to start it; once the service runs the face and items come back.
TEST_F(RealDesktop, AStoppedServiceShowsAsNotRunning) {
  indicator = startIndicator();
  const std::optional<TrayItem> item = desktop->waitForItem();
  ASSERT_TRUE(item) << indicator->standardError();
  const auto title = [&] { return desktop->itemToolTip(*item).title; };
  ASSERT_TRUE(ChildProcess::eventually(
      [&] { return title() == "Tarnwick\nThe tarnwick service is not running."; },
      std::chrono::seconds(10)))
      << title();
  std::vector<MenuEntry> entries = desktop->menu(*item);
  for (const char* label : {"Keep awake", "Stop keeping awake", "Also with the lid closed",
                            "Stop on low battery (below 10 %)", "Settings…"})
    EXPECT_FALSE(entry(entries, label).enabled) << label;
  const MenuEntry start = entry(entries, "Start the tarnwick service");
  EXPECT_TRUE(start.visible && start.enabled);
  EXPECT_TRUE(entry(entries, "Quit").enabled);
  const std::vector<testing::IconPixmap> stopped = desktop->itemPixmaps(*item);
  screenshot("indicator-tray-not-running.png");
  menuScreenshot("indicator-tray-menu-not-running.png");

  // Start asks the user manager for the service's unit; the stand-in starts nothing, so the test
  // starts the service as the manager would.
  ChildProcess manager(sessionCommand({"/usr/bin/python3", TARNWICK_STAND_IN_USER_MANAGER}),
                       desktop->folder() / "indicator");
  ASSERT_TRUE(ChildProcess::eventually(
      [&] { return manager.standardOutput().starts_with("ready\n"); }, std::chrono::seconds(10)))
      << manager.standardError();
  desktop->clickMenuEntry(*item, start.id);
  EXPECT_TRUE(ChildProcess::eventually(
      [&] { return manager.standardOutput() == "ready\nstart tarnwick.service replace\n"; },
      std::chrono::seconds(10)))
      << manager.standardOutput() << indicator->standardError();
  CompanionSettings settings = CompanionSettings::defaults();
  settings.triggers = {Trigger::externalDisplayConnected()};
  writeSettings(settings);
  startService("0.2");
  ASSERT_TRUE(ChildProcess::eventually([&] { return title() == "Tarnwick\nNot keeping awake."; },
                                       std::chrono::seconds(15)))
      << title();
  EXPECT_NE(desktop->itemPixmaps(*item).front().argb, stopped.front().argb);
  entries = desktop->menu(*item);
  EXPECT_TRUE(entry(entries, "Keep awake").enabled);
  EXPECT_FALSE(entry(entries, "Start the tarnwick service").visible);
  screenshot("indicator-tray-off.png");

  // A trigger that holds: its face, which no panel reads as charging.
  connectDisplay(true);
  EXPECT_TRUE(ChildProcess::eventually(
      [&] { return title().starts_with("Tarnwick\nKeeping awake: a trigger holds"); },
      std::chrono::seconds(10)))
      << title();
  screenshot("indicator-tray-trigger.png");
}

// The settings window opened from the tray's menu is used by the keyboard alone: the display-off
// switch, a running program's trigger changed in its dialog, Apply. A refusal of the service's
// leaves the changes in the window; applied again, the service writes both, and the session
// already running takes the new policy at once: the login manager's sleep lock.
TEST_F(RealDesktop, TheSettingsWindowChangesATriggerAndAppliesToTheRunningSession) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.triggers = {Trigger::applicationRunning("vlc"), Trigger::externalDisplayConnected()};
  writeSettings(settings);
  startService("0.2");
  indicator = startIndicator();
  const std::optional<TrayItem> item = desktop->waitForItem();
  ASSERT_TRUE(item) << indicator->standardError();
  send(URLCommand::activate(SessionEnding::indefinite()));
  ASSERT_TRUE(bus->waitForEvent(kSessionLock)) << bus->events() << service->standardError();

  desktop->clickMenuEntry(*item, entry(desktop->menu(*item), "Settings…").id);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The first trigger is selected as the window opens: Alt+E edits it.
  type({"alt+f", "alt+e"});
  type({"alt+p", "ctrl+a", "m", "p", "v"});
  // The window and its dialog, both centred on the screen.
  grabber({std::string(SCREENSHOT_DIR "/indicator-settings-trigger.png"), "560", "400", "1", "360",
           "190"});
  type({"Return"});
  // Without a window manager nobody hands the keyboard back to the window as the dialog closes:
  // a click on its blank left column below "Triggers:" does, as a person would.
  grabber({"--click", "412", "430", "1"});
  // The settings folder is open to others: the service refuses to write there, and the window
  // says why and keeps what was changed.
  type({"alt+a"});
  EXPECT_TRUE(ChildProcess::eventually(
      [&] {
        return service->standardError().find("cannot write the settings: ") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << service->standardError();
  grabber({std::string(SCREENSHOT_DIR "/indicator-settings-refused.png"), "560", "400", "1", "360",
           "190"});
  fs::permissions(desktop->folder() / "config/tarnwick", fs::perms::owner_all);
  type({"alt+a"});

  const std::string sleepLock =
      "inhibit \"sleep\" \"Tarnwick\" \"keeping awake: a session runs\" \"block\"";
  EXPECT_TRUE(bus->waitForEvent(sleepLock))
      << bus->events() << service->standardError() << indicator->standardError();
  const std::optional<std::string> written =
      testing::contents(desktop->folder() / "config/tarnwick/settings.json");
  ASSERT_TRUE(written);
  const Json file = parseJson(*written);
  EXPECT_EQ(file.at("triggers"), Json::parse(R"([{"applicationRunning":{"bundleIdentifier":"mpv"}},
                            {"externalDisplayConnected":{}}])"))
      << *written;
  EXPECT_EQ(file.at("policy").at("stayAwakeWithDisplayOff"), true) << *written;
  EXPECT_NE(command({"--status"}).find("Keeping awake until you deactivate it."),
            std::string::npos);
}

// What happens without a command is told through the desktop's notification server, each kind
// replacing its last: a session that runs out, one the battery rule stops, a trigger that starts
// and stops keeping awake.
TEST_F(RealDesktop, TheServiceNotifiesWhatHappensByItself) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.batteryRule = {.isEnabled = true, .stopBelowPercent = 20, .stopOnBattery = false};
  settings.triggers = {Trigger::externalDisplayConnected()};
  writeSettings(settings);
  startService("0.2");

  const std::string stopped = "Stopped keeping this computer awake";
  send(URLCommand::activate(SessionEnding::after(1)));
  const auto expired = waitForNotice(stopped, "The session you started has ended.");
  ASSERT_TRUE(expired) << service->standardError();
  send(URLCommand::activate(SessionEnding::after(1)));
  const auto again = waitForNotice(stopped, "The session you started has ended.", 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, expired->id);

  plug(false, 50);
  send(URLCommand::activate(SessionEnding::indefinite()));
  plug(false, 15);
  const auto battery = waitForNotice(stopped, "The battery is at 15 %, below the 20 % you set.");
  ASSERT_TRUE(battery) << service->standardError();
  EXPECT_EQ(battery->id, expired->id);

  plug(true, 80);
  connectDisplay(true);
  const auto started =
      waitForNotice("Keeping this computer awake",
                    "An external display is connected, so this computer stays awake.");
  ASSERT_TRUE(started) << service->standardError();
  EXPECT_NE(started->id, expired->id);
  connectDisplay(false);
  const auto ended = waitForNotice(
      stopped, "No external display is connected any more, so this computer may sleep again.");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->id, started->id);
}

// Without the lid helper, a session with the lid option on is told once, with the remedy; the
// service restarted in the same login (its runtime folder kept) does not tell it again.
TEST_F(RealDesktop, TheMissingLidHelperIsToldOncePerLogin) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.keepAwakeWithLidClosed = true;
  writeSettings(settings);
  startService("0.2");
  const std::string lid = "Cannot keep this computer awake with the lid closed";
  const std::string missing =
      "The lid helper is not installed. Install the tarnwick-lid package, then open Tarnwick Lid.";
  send(URLCommand::activate(SessionEnding::indefinite()));
  ASSERT_TRUE(waitForNotice(lid, missing)) << service->standardError();
  send(URLCommand::deactivate());

  service->signal(SIGTERM);
  ASSERT_TRUE(exitedWith(service->waitForExit(), 0));
  startService("0.2");
  // The warning would come with the activation, before the session's end is told.
  send(URLCommand::activate(SessionEnding::after(1)));
  ASSERT_TRUE(
      waitForNotice("Stopped keeping this computer awake", "The session you started has ended."))
      << service->standardError();
  EXPECT_EQ(std::ranges::count_if(desktop->notifications(),
                                  [&](const ShownNotification& n) { return n.body == missing; }),
            1);
}

}  // namespace
}  // namespace tarnwick
