// Inhibitor locks against a real dbus-daemon with the stand-in login manager on it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/logind/InhibitorLock.hpp"
#include "support/PrivateBus.hpp"

namespace tarnwick {
namespace {

using testing::PrivateBus;

TEST(InhibitorLock, TheLockIsTheDescriptorAndOutlivesTheCallsConnection) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();

  Result<UniqueFd> first =
      takeInhibitorLock("sleep:handle-lid-switch", "First", "why one", "block");
  ASSERT_TRUE(first.ok()) << first.error().message();
  ASSERT_TRUE(*first);
  EXPECT_TRUE(::fcntl(first->get(), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(bus.events(),
            "ready\ninhibit \"sleep:handle-lid-switch\" \"First\" \"why one\" \"block\"\n");

  // A second lock over its own connection; its release comes after the first call's connection
  // has long gone, and the first lock is still held then.
  Result<UniqueFd> second = takeInhibitorLock("sleep", "Second", "why two", "delay");
  ASSERT_TRUE(second.ok()) << second.error().message();
  second->reset();
  ASSERT_TRUE(bus.waitForEvent("released \"Second\""));
  EXPECT_EQ(testing::ChildProcess::occurrences(bus.events(), "released"), 1) << bus.events();

  first->reset();
  ASSERT_TRUE(bus.waitForEvent("released \"First\""));
}

// The caller's connection that ends the stand-in's `nth` (from 1) "inhibit" line.
std::string callerOf(const std::string& events, int nth) {
  std::size_t at = std::string::npos;
  for (int seen = 0; seen < nth; ++seen) {
    at = events.find("\ninhibit ", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  const std::size_t end = events.find('\n', at + 1);
  const std::size_t from = events.rfind(" from ", end);
  return from == std::string::npos || from < at ? "" : events.substr(from + 6, end - from - 6);
}

TEST(InhibitorLock, AKeptConnectionCarriesEveryLockAndIsReplacedOnceTheBusIsGone) {
  LoginManagerBus manager;
  {
    const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, PrivateBus::Manager::naming);
    ASSERT_TRUE(bus.up()) << bus.startError();
    Result<UniqueFd> idle = manager.inhibit("idle", "Kept", "one", "block");
    Result<UniqueFd> sleep = manager.inhibit("sleep", "Kept", "two", "block");
    ASSERT_TRUE(idle.ok()) << idle.error().message();
    ASSERT_TRUE(sleep.ok()) << sleep.error().message();
    const std::string events = bus.events();
    ASSERT_FALSE(callerOf(events, 1).empty()) << events;
    EXPECT_EQ(callerOf(events, 1), callerOf(events, 2)) << events;
    // Each lock is its own descriptor: one released leaves the other held.
    idle->reset();
    ASSERT_TRUE(bus.waitForEvent("released \"Kept\""));
    EXPECT_EQ(testing::ChildProcess::occurrences(bus.events(), "released"), 1) << bus.events();
  }
  // The bus and its manager restarted: the kept connection has ended unseen, and the next lock
  // still comes, over a new connection.
  const PrivateBus restarted(TARNWICK_STAND_IN_LOGIND, PrivateBus::Manager::naming);
  ASSERT_TRUE(restarted.up()) << restarted.startError();
  const Result<UniqueFd> again = manager.inhibit("idle", "Kept", "three", "block");
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_TRUE(restarted.waitForEvent("inhibit \"idle\" \"Kept\" \"three\""));
}

TEST(InhibitorLock, FailuresAreErrorsWithTheBusesWord) {
  struct Case {
    const char* name;
    PrivateBus::Manager manager;
    bool busMissing;
    std::string_view expected;  // a part of the error's message
  };
  const Case cases[] = {
      {"no bus", PrivateBus::Manager::absent, true, "connect to the system bus"},
      {"no manager", PrivateBus::Manager::absent, false,
       "org.freedesktop.DBus.Error.ServiceUnknown"},
      {"refused", PrivateBus::Manager::refusing, false,
       "Inhibit (org.freedesktop.DBus.Error.AccessDenied: inhibitor locks are refused here)"},
  };
  for (const Case& c : cases) {
    const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, c.manager);
    ASSERT_TRUE(bus.up()) << c.name << ": " << bus.startError();
    if (c.busMissing) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/socket", 1);
    const Result<UniqueFd> lock = takeInhibitorLock("sleep", "Tarnwick Lid", "a test", "block");
    ASSERT_FALSE(lock.ok()) << c.name;
    EXPECT_NE(lock.error().message().find(c.expected), std::string::npos)
        << c.name << ": " << lock.error().message();
    EXPECT_NE(lock.error().code.value(), 0) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
