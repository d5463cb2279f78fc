// The locks others hold and the session's lock, against a real dbus-daemon with the stand-in login
// manager on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/logind/InhibitorLock.hpp"
#include "platform/logind/LoginSessions.hpp"
#include "support/PrivateBus.hpp"

namespace tarnwick {
namespace {

using testing::PrivateBus;

TEST(LoginSessions, ListsTheLocksHeldWithTheirHoldersAndLocksTheSession) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  // With nothing held the result is a success holding an empty list, not an error.
  Result<std::vector<InhibitorEntry>> none = listInhibitors();
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->empty());

  // `lid` has to stay alive until the listing is done: the lock lasts as long as its descriptor is
  // open.
  Result<UniqueFd> lid = takeInhibitorLock("handle-power-key:handle-lid-switch", "PowerDevil",
                                           "KDE handles power events", "block");
  ASSERT_TRUE(lid) << lid.error().message();
  Result<std::vector<InhibitorEntry>> held = listInhibitors();
  ASSERT_TRUE(held) << held.error().message();
  // The holder's user and process are this test's own, since it made the call itself.
  EXPECT_EQ(*held, (std::vector<InhibitorEntry>{{"handle-power-key:handle-lid-switch", "PowerDevil",
                                                 "KDE handles power events", "block",
                                                 static_cast<std::uint32_t>(::getuid()),
                                                 static_cast<std::uint32_t>(::getpid())}}));

  ASSERT_TRUE(lockOwnSession());
  ASSERT_TRUE(bus.waitForEvent("lock c1")) << bus.events();
}

// The bus itself is up here and only the manager is absent, so both calls must report failure and
// not an empty list or a silent success.
TEST(LoginSessions, NoLoginManagerIsAnError) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, PrivateBus::Manager::absent);
  ASSERT_TRUE(bus.up()) << bus.startError();
  EXPECT_FALSE(listInhibitors());
  EXPECT_FALSE(lockOwnSession());
}

}  // namespace
}  // namespace tarnwick
