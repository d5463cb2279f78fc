// Choosing the desktop's inhibitor services and holding exactly what the policy asks, against a
// stand-in session bus that records each call.
#include <gtest/gtest.h>

#include "companion/DesktopInhibitors.hpp"
#include "support/FakeDesktopBus.hpp"

namespace tarnwick {
namespace {

using testing::Desktop;
using testing::FakeBus;

struct DesktopFixture : ::testing::Test {
  Desktop desktop;
  bool sessionBus = true;
  std::vector<std::string> log;
  SessionBusLink bus{[this]() -> Result<std::unique_ptr<DesktopBus>> {
                       if (!sessionBus)
                         return SystemError{
                             std::make_error_code(std::errc::no_such_file_or_directory),
                             "connect to the session bus"};
                       return std::unique_ptr<DesktopBus>(std::make_unique<FakeBus>(desktop));
                     },
                     [this](std::string_view line) { log.emplace_back(line); }};
  DesktopInhibitors inhibitors{bus, "tarnwick",
                               [this](std::string_view line) { log.emplace_back(line); }};

  Instant now = instantFromUnix(1.8e9);

  void hold(std::uint32_t flags) { inhibitors.holdExactly(flags, "keeping awake", now); }
  std::vector<std::string> takeCalls() { return std::exchange(desktop.calls, {}); }
};

using Calls = std::vector<std::string>;
constexpr std::uint32_t kBoth = kInhibitIdle | kInhibitSuspend;

TEST(DesktopFlags, TheIdleAssertionsMapToTheDesktopsFlags) {
  EXPECT_EQ(desktopFlags(AwakePolicy::off()), 0U);
  EXPECT_EQ(desktopFlags({AwakeMode::systemOnly, true, true, false}), kInhibitSuspend);
  EXPECT_EQ(desktopFlags({AwakeMode::systemAndDisplay, false, false, false}), kBoth);
}

TEST_F(DesktopFixture, TheFirstRowPresentHoldsExactlyTheFlagsAskedAndReleasesThem) {
  struct Case {
    std::string name;
    std::map<DesktopService, std::string> owners;
    std::set<DesktopService> activatable;
    std::uint32_t flags;
    Calls taken;
    std::string holder;
    Calls released;
  };
  using enum DesktopService;
  const Case cases[] = {
      {"GNOME, display and system",
       {{gnomeSession, ":1.1"}},
       {portal},
       kBoth,
       {"inhibit gnome 8", "is-inhibited 8", "inhibit gnome 4", "is-inhibited 4"},
       "the GNOME session",
       {"release gnome 1", "release gnome 2"}},
      {"GNOME, system only",
       {{gnomeSession, ":1.1"}, {screenSaver, ":1.2"}},
       {},
       kInhibitSuspend,
       {"inhibit gnome 4", "is-inhibited 4"},
       "the GNOME session",
       {"release gnome 1"}},
      {"screen saver and power manager",
       {{screenSaver, ":1.2"}, {powerManagement, ":1.3"}, {portal, ":1.4"}},
       {},
       kBoth,
       {"inhibit screensaver", "inhibit power"},
       "the desktop's screen saver and power manager",
       {"release screensaver 1", "release power 2"}},
      {"a screen saver alone keeps the display only",
       {{screenSaver, ":1.2"}},
       {portal},
       kBoth,
       {"inhibit screensaver"},
       "the desktop's screen saver",
       {"release screensaver 1"}},
      {"a portal started on demand",
       {},
       {portal},
       kBoth,
       {"inhibit portal 8", "inhibit portal 4"},
       "the desktop portal",
       {"release portal 1", "release portal 2"}},
      {"nothing answers", {}, {}, kBoth, {}, "", {}},
      {"nothing asked", {{gnomeSession, ":1.1"}}, {}, 0, {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.owners = c.owners;
    desktop.activatable = c.activatable;
    desktop.nextCookie = 1;
    hold(c.flags);
    EXPECT_EQ(takeCalls(), c.taken);
    EXPECT_EQ(inhibitors.hold().holder, c.holder);
    EXPECT_EQ(inhibitors.hold().refusal, std::nullopt);
    // Asked again, nothing changes hands.
    hold(c.flags);
    EXPECT_EQ(takeCalls(), Calls{});
    inhibitors.releaseAll();
    EXPECT_EQ(takeCalls(), c.released);
    EXPECT_TRUE(inhibitors.hold().kinds.empty());
  }
  EXPECT_EQ(desktop.connections, 1) << "one connection, kept";
}

TEST_F(DesktopFixture, AChangeOfPolicyReplacesOnlyWhatDiffers) {
  desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
  hold(kInhibitSuspend);
  takeCalls();
  hold(kBoth);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "is-inhibited 8"}));
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle", "suspend"}));
  hold(kInhibitIdle);
  EXPECT_EQ(takeCalls(), (Calls{"release gnome 1"}));
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle"}));
}

TEST_F(DesktopFixture, ARefusalIsShownAndLoggedOnceNeverTakenForSuccess) {
  desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
  desktop.refusing = {DesktopService::gnomeSession};
  hold(kBoth);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "inhibit gnome 4"}));
  EXPECT_TRUE(inhibitors.hold().kinds.empty());
  ASSERT_TRUE(inhibitors.hold().refusal);
  EXPECT_EQ(*inhibitors.hold().refusal, "Inhibit: Permission denied");

  // Not asked again at every poll (a hung desktop would cost each its timeout), but a minute
  // later, and at once for other flags or when a service changes hands.
  now = now + 59;
  hold(kBoth);
  EXPECT_EQ(takeCalls(), Calls{});
  EXPECT_TRUE(inhibitors.hold().refusal);
  now = now + 1;
  hold(kBoth);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "inhibit gnome 4"}));
  hold(kInhibitIdle);
  EXPECT_EQ(takeCalls(), Calls{"inhibit gnome 8"});
  desktop.handOver(DesktopService::screenSaver, ":1.5");
  inhibitors.serve();
  EXPECT_EQ(takeCalls(), Calls{"inhibit gnome 8"});
  EXPECT_EQ(std::ranges::count(log, "the desktop refused an inhibitor: Inhibit: Permission denied"),
            1);

  // A cookie the session does not keep in force is handed back and counts as a refusal.
  desktop.refusing.clear();
  desktop.sessionKeepsInhibitors = false;
  hold(kBoth);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "is-inhibited 8", "release gnome 1",
                                "inhibit gnome 4", "is-inhibited 4", "release gnome 2"}));
  EXPECT_TRUE(inhibitors.hold().kinds.empty());
  EXPECT_EQ(*inhibitors.hold().refusal,
            "the GNOME session took the idle inhibitor but does not keep it in force");

  desktop.sessionKeepsInhibitors = true;
  hold(kInhibitIdle);
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle"}));
  EXPECT_EQ(inhibitors.hold().refusal, std::nullopt);
}

TEST_F(DesktopFixture, AHolderThatDiesAndComesBackIsFollowed) {
  using enum DesktopService;
  desktop.owners = {{screenSaver, ":1.2"}, {powerManagement, ":1.3"}};
  hold(kBoth);
  takeCalls();

  // The power manager crashes: its inhibitor went with it, nothing to release.
  desktop.handOver(powerManagement, "");
  inhibitors.serve();
  EXPECT_EQ(takeCalls(), Calls{});
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle"}));
  // It comes back: taken again at once.
  desktop.handOver(powerManagement, ":1.7");
  inhibitors.serve();
  EXPECT_EQ(takeCalls(), Calls{"inhibit power"});
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle", "suspend"}));

  // A higher row appears: taken there first, then let go on the row below.
  desktop.handOver(gnomeSession, ":1.8");
  inhibitors.serve();
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "is-inhibited 8", "inhibit gnome 4",
                                "is-inhibited 4", "release screensaver 1", "release power 3"}));
  EXPECT_EQ(inhibitors.hold().holder, "the GNOME session");

  // The session goes: the row below holds again.
  desktop.handOver(gnomeSession, "");
  inhibitors.serve();
  EXPECT_EQ(takeCalls(), (Calls{"inhibit screensaver", "inhibit power"}));

  // The connection ends: everything it held ended with it; a new one takes them again.
  desktop.endedConnection = 1;
  inhibitors.serve();
  EXPECT_EQ(takeCalls(), (Calls{"inhibit screensaver", "inhibit power"}));
  EXPECT_EQ(desktop.connections, 2);
}

TEST_F(DesktopFixture, WithoutASessionBusTheSystemHoldsAlone) {
  sessionBus = false;
  hold(kBoth);
  hold(kBoth);
  EXPECT_TRUE(inhibitors.hold().kinds.empty());
  EXPECT_EQ(inhibitors.hold().refusal, std::nullopt);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "no session bus, the system's inhibitors alone and no "
                     "notifications: connect to the session bus: No such file or directory"}));
  EXPECT_FALSE(bus.watch());
}

}  // namespace
}  // namespace tarnwick
