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
