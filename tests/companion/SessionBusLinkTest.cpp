// One session-bus connection for the desktop's inhibitors and notifications: opened once by
// whichever needs it first, read for both, and opened anew, once, after the bus ends it.
#include <gtest/gtest.h>

#include <algorithm>

#include "companion/DesktopInhibitors.hpp"
#include "companion/DesktopNotifications.hpp"
#include "companion/SessionBusLink.hpp"
#include "support/FakeDesktopBus.hpp"

namespace tarnwick {
namespace {

using testing::Desktop;
using testing::FakeBus;

struct SharedBusFixture : ::testing::Test {
  Desktop desktop;
  bool sessionBus = true;
  std::vector<std::string> log;
  WriteLog writeLog = [this](std::string_view line) { log.emplace_back(line); };
  // Runs when a connection is wanted, not when the fixture is built, and reads the switch each
  // time. A test can therefore turn the bus off before the first use and on again later.
  SessionBusLink bus{[this]() -> Result<std::unique_ptr<DesktopBus>> {
                       if (!sessionBus)
                         return SystemError{
                             std::make_error_code(std::errc::no_such_file_or_directory),
                             "connect to the session bus"};
                       return std::unique_ptr<DesktopBus>(std::make_unique<FakeBus>(desktop));
                     },
                     writeLog};
  DesktopInhibitors inhibitors{bus, "tarnwick", writeLog};
  DesktopNotifications notifications{bus, "Tarnwick", "tarnwick", writeLog};
  Instant now = instantFromUnix(1.8e9);

  void hold(std::uint32_t flags) { inhibitors.holdExactly(flags, "keeping awake", now); }
  void show(std::string summary) {
    notifications.show({.kind = NoticeKind::trigger, .summary = std::move(summary), .body = "b"});
  }
  std::vector<std::uint32_t> replaced() const {
    std::vector<std::uint32_t> ids;
    for (const Notification& sent : desktop.notifications) ids.push_back(sent.replacesId);
    return ids;
  }
  long linesWith(std::string_view text) const {
    return std::ranges::count_if(
        log, [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

TEST_F(SharedBusFixture, OneConnectionServesBothAndTheAnswersReachTheNotifications) {
  desktop.owners = {{DesktopService::screenSaver, ":1.2"},
                    {DesktopService::powerManagement, ":1.3"}};
  show("first");
  EXPECT_EQ(desktop.connections, 1) << "the notifications open it";
  hold(kInhibitIdle | kInhibitSuspend);
  EXPECT_EQ(desktop.connections, 1) << "the inhibitors take it as it is";
  EXPECT_EQ(inhibitors.hold().kinds, (std::vector<std::string>{"idle", "suspend"}));
  ASSERT_TRUE(bus.watch());

  // The server's answer, read with the inhibitors' news, numbers the next notification's
  // predecessor.
  inhibitors.serve(now);
  show("second");
  // The first notification replaces nothing, hence 0. The second carries the 1 from the server's
  // answer, which is known only because the inhibitors' serve read it in between.
  EXPECT_EQ(replaced(), (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(SharedBusFixture, AfterTheBusEndsTheConnectionIsOpenedOnceAgainForBoth) {
  desktop.owners = {{DesktopService::screenSaver, ":1.2"}};
  hold(kInhibitIdle);
  show("before");
  // Emptied so that the check after the reopening sees only the inhibitor taken again, not the
  // first taking.
  desktop.calls.clear();

  desktop.endedConnection = 1;
  inhibitors.serve(now);
  // An inhibitor is still held, so the same serve that finds the end also opens the second
  // connection.
  EXPECT_EQ(desktop.connections, 2);
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"inhibit screensaver"}) << "taken again";
  show("after");
  EXPECT_EQ(desktop.connections, 2) << "the notifications use the new one";
  EXPECT_EQ(desktop.notifications.size(), 2u);
  EXPECT_EQ(linesWith("the session bus connection ended"), 1);

  // With nothing held, the end is found at the next read, and the next notification reopens.
  hold(0);
  desktop.endedConnection = 2;
  inhibitors.serve(now);
  EXPECT_FALSE(bus.watch());
  EXPECT_EQ(desktop.connections, 2) << "nothing asks for one";
  show("later");
  EXPECT_EQ(desktop.connections, 3);
  EXPECT_EQ(desktop.notifications.size(), 3u);
}

TEST_F(SharedBusFixture, WithoutASessionBusNeitherSendsAndOneLineTellsIt) {
  sessionBus = false;
  show("lost");
  hold(kInhibitIdle);
  show("lost again");
  EXPECT_TRUE(desktop.notifications.empty());
  EXPECT_TRUE(inhibitors.hold().kinds.empty());
  EXPECT_EQ(linesWith("no session bus"), 1);
  // Three attempts failed, from both users, yet the whole log is one line.
  EXPECT_EQ(log.size(), 1u);

  // A bus that appears later is used by both.
  sessionBus = true;
  desktop.owners = {{DesktopService::gnomeSession, ":1.1"}};
  show("found");
  hold(kInhibitIdle);
  // The failed attempts made no connection, so this is the first. The two lost notifications are
  // not sent afterwards either.
  EXPECT_EQ(desktop.connections, 1);
  EXPECT_EQ(desktop.notifications.size(), 1u);
  EXPECT_EQ(inhibitors.hold().holder, "the GNOME session");
}

}  // namespace
}  // namespace tarnwick
