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

  // A fixed instant that tests advance by hand, so waits are checked without sleeping.
  Instant now = instantFromUnix(1.8e9);

  void hold(std::uint32_t flags) { inhibitors.holdExactly(flags, "keeping awake", now); }
  // Empties the record as it returns it, so each expectation covers only the calls made since the
  // previous take.
  std::vector<std::string> takeCalls() { return std::exchange(desktop.calls, {}); }
};

using Calls = std::vector<std::string>;
constexpr std::uint32_t kBoth = kInhibitIdle | kInhibitSuspend;

TEST(DesktopFlags, TheIdleAssertionsMapToTheDesktopsFlags) {
  EXPECT_EQ(desktopFlags(AwakePolicy::off()), 0U);
  // The display is left free here, so only suspend is inhibited.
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
       {"inhibit gnome 8", "inhibit gnome 4", "is-inhibited 8", "is-inhibited 4"},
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
  // Suspend already holds cookie 1, so only idle is asked for and gets cookie 2.
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "is-inhibited 8"}));
  // Kinds are listed idle first, although suspend was taken first.
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle", "suspend"}));
  hold(kInhibitIdle);
  // Dropping suspend gives back cookie 1 and leaves idle's cookie 2 untouched, with no gap in
  // which idle is not held.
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
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), Calls{"inhibit gnome 8"});
  EXPECT_EQ(std::ranges::count(log, "the desktop refused an inhibitor: Inhibit: Permission denied"),
            1);

  // A cookie the session does not keep in force is handed back and counts as a refusal.
  desktop.refusing.clear();
  desktop.sessionKeepsInhibitors = false;
  hold(kBoth);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "inhibit gnome 4", "is-inhibited 8",
                                "is-inhibited 4", "release gnome 1", "release gnome 2"}));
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
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), Calls{});
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle"}));
  // It comes back: taken again at once.
  desktop.handOver(powerManagement, ":1.7");
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), Calls{"inhibit power"});
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle", "suspend"}));

  // A higher row appears: taken there first, then let go on the row below.
  now = now + 1;
  desktop.handOver(gnomeSession, ":1.8");
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "inhibit gnome 4", "is-inhibited 8",
                                "is-inhibited 4", "release screensaver 1", "release power 3"}));
  EXPECT_EQ(inhibitors.hold().holder, "the GNOME session");

  // The session goes: the row below holds again.
  now = now + 2;
  desktop.handOver(gnomeSession, "");
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit screensaver", "inhibit power"}));

  // The connection ends: everything it held ended with it; a new one takes them again.
  desktop.endedConnection = 1;
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit screensaver", "inhibit power"}));
  EXPECT_EQ(desktop.connections, 2);
}

// Nothing waits for the desktop: the asks go out, the hold shows what stands meanwhile, and each
// answer is taken as it comes, even one for a hold no longer wanted.
TEST_F(DesktopFixture, ADesktopThatAnswersLateHoldsUpNothing) {
  desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
  desktop.holdAnswers = true;
  hold(kBoth);
  EXPECT_EQ(takeCalls(), (Calls{"inhibit gnome 8", "inhibit gnome 4"}));
  EXPECT_TRUE(inhibitors.hold().kinds.empty());
  EXPECT_TRUE(inhibitors.asking());
  // Asked again meanwhile, nothing is asked twice.
  hold(kBoth);
  EXPECT_EQ(takeCalls(), Calls{});

  desktop.holdAnswers = false;
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), (Calls{"is-inhibited 8", "is-inhibited 4"}));
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle", "suspend"}));
  EXPECT_FALSE(inhibitors.asking());

  // Let go while the answers are out: what comes in is handed back at once.
  inhibitors.releaseAll();
  takeCalls();
  desktop.holdAnswers = true;
  hold(kInhibitIdle);
  hold(0);
  EXPECT_EQ(takeCalls(), Calls{"inhibit gnome 8"});
  desktop.holdAnswers = false;
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), Calls{"release gnome 3"});
  EXPECT_TRUE(inhibitors.hold().kinds.empty());

  // A call never answered ends in the bus's error at its timeout: a refusal like any other, not
  // asked again at every poll.
  desktop.holdAnswers = true;
  hold(kInhibitIdle);
  EXPECT_EQ(takeCalls(), Calls{"inhibit gnome 8"});
  ASSERT_EQ(desktop.unanswered.size(), 1U);
  const std::string timedOut =
      "Inhibit of org.gnome.SessionManager (org.freedesktop.DBus.Error.NoReply: timed out)";
  desktop.unanswered = {
      {.tag = desktop.unanswered[0].tag, .inhibitor = {}, .inhibited = {}, .error = timedOut}};
  desktop.holdAnswers = false;
  now = now + 5;
  inhibitors.serve(now);
  EXPECT_EQ(inhibitors.hold().refusal, timedOut);
  EXPECT_FALSE(inhibitors.asking());
  now = now + 30;
  hold(kInhibitIdle);
  EXPECT_EQ(takeCalls(), Calls{});
}

// A name taken and dropped over and over is asked again at once the first time, then no sooner than
// a second after the last ask, the pause doubling up to a minute; quiet for a minute, it starts
// afresh.
TEST_F(DesktopFixture, ANameChangingHandsInALoopIsAskedAgainWithBackOff) {
  using enum DesktopService;
  desktop.owners = {{screenSaver, ":1.2"}};
  hold(kInhibitIdle);
  EXPECT_EQ(takeCalls(), Calls{"inhibit screensaver"});
  struct Change {
    Seconds at;
    bool asked;
  };
  // The owner comes back at each of these instants (seconds from the start), just after leaving.
  const Change changes[] = {{0.1, true},  {0.2, false},  {1.0, false}, {1.2, true},   {2.5, false},
                            {3.3, true},  {6.0, false},  {7.4, true},  {15.0, false}, {15.5, true},
                            {80.0, true}, {80.5, false}, {81.2, true}};
  const Instant start = now;
  int owner = 10;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.at);
    now = start + change.at;
    desktop.handOver(screenSaver, "");
    desktop.handOver(screenSaver, ":1." + std::to_string(++owner));
    inhibitors.serve(now);
    EXPECT_EQ(takeCalls(), change.asked ? Calls{"inhibit screensaver"} : Calls{});
  }
  // An ask held back is made when its turn comes, without any news from the bus.
  now = start + 81.3;
  desktop.handOver(screenSaver, "");
  desktop.handOver(screenSaver, ":1.99");
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), Calls{});
  ASSERT_TRUE(inhibitors.askDue());
  now = *inhibitors.askDue();
  inhibitors.serve(now);
  EXPECT_EQ(takeCalls(), Calls{"inhibit screensaver"});
  EXPECT_FALSE(inhibitors.askDue());
}

// Anyone may own the GNOME session's name; an owner not known to be the session's manager is
// shown as what it says.
TEST_F(DesktopFixture, AGnomeSessionOwnerNotKnownAsTheManagerIsShownAsWhatItSays) {
  desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
  for (const bool genuine : {true, false}) {
    desktop.sessionManagerGenuine = genuine;
    hold(kBoth);
    EXPECT_EQ(inhibitors.hold().holder,
              genuine ? "the GNOME session" : "the GNOME session (as the session manager reports)");
  }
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
