// The daemon as a real process holding the login manager's lock on a private bus: the lease turns
// the lock on, its end turns it off, and however the daemon ends the lock goes with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/lid/LidLease.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::ChildProcess;
using testing::PrivateBus;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kInhibit =
    "inhibit \"sleep:handle-lid-switch\" \"Tarnwick Lid\" \"a closed-lid lease is held\" "
    "\"block\"";
const std::string kReleased = "released \"Tarnwick Lid\"";
const std::string kFailure = "could not set the override; is this running as root?";

// A sandbox with the adapter online, a relay folder and a users folder; the bus comes from the
// test.
struct LogindDaemon : ::testing::Test {
  TempDir sandbox;
  const std::string relay = sandbox / "relay";
  // This user's relayed copy, under the name the relay agent gives it.
  std::string copyPath() const { return relay + "/" + std::to_string(::geteuid()) + ".json"; }

  LogindDaemon() {
    fs::create_directory(relay);
    fs::create_directory(sandbox / "Users");
    fs::create_directories(sandbox / "power/AC");
    testing::writeFile(sandbox / "power/AC/uevent",
                       "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
  }

  void placeLease(Seconds endsIn = 3600) const {
    const LidLease lease{currentInstant() + endsIn, currentInstant(), 0, false};
    testing::replaceFile(copyPath(), lease.encode(), 0600);
  }

  // The test-only program in the Linux profile, whose backend is the login manager's lock, with the
  // copies in one relay folder; the bus is the one in the environment.
  std::unique_ptr<ChildProcess> start(const std::string& mode,
                                      const std::vector<std::string>& more = {}) const {
    std::vector<std::string> argv{TARNWICK_LID_FOR_TESTS,
                                  "--profile=linux",
                                  "--lease-file=" + (sandbox / "lease.json"),
                                  "--copies=shared-directory",
                                  "--relay-dir=" + relay,
                                  "--users-dir=" + (sandbox / "Users"),
                                  "--power-supplies=" + (sandbox / "power"),
                                  "--thermal-zones=" + (sandbox / "thermal"),
                                  "--poll-interval=0.1"};
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back(mode);
    return std::make_unique<ChildProcess>(argv, sandbox.path());
  }

  // A thermal zone of type acpitz at `milliCelsius`, with its hot point at 95 °C (written in place,
  // as sysfs keeps the file).
  void acpitz(std::int64_t milliCelsius) const {
    fs::create_directories(sandbox / "thermal/thermal_zone0");
    testing::writeFile(sandbox / "thermal/thermal_zone0/type", "acpitz\n");
    testing::writeFile(sandbox / "thermal/thermal_zone0/trip_point_0_type", "hot\n");
    testing::writeFile(sandbox / "thermal/thermal_zone0/trip_point_0_temp", "95000\n");
    testing::writeFile(sandbox / "thermal/thermal_zone0/temp", std::to_string(milliCelsius) + "\n");
  }
};

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST_F(LogindDaemon, TheLockFollowsTheLeaseAndGoesAtTheStop) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  const auto daemon = start("--daemon");
  ASSERT_TRUE(daemon->waitForError("verdict: noLease"));
  EXPECT_EQ(bus.events(), "ready\n");

  placeLease();
  ASSERT_TRUE(bus.waitForEvent(kInhibit));
  ASSERT_TRUE(daemon->waitForError("lid override on"));
  placeLease(-10);
  ASSERT_TRUE(bus.waitForEvent(kReleased));
  ASSERT_TRUE(daemon->waitForError("lid override off: expired"));

  placeLease();
  ASSERT_TRUE(bus.waitForEvent(kInhibit, 2));
  fs::remove(copyPath());
  ASSERT_TRUE(bus.waitForEvent(kReleased, 2));
  ASSERT_TRUE(daemon->waitForError("lid override off: noLease"));

  placeLease();
  ASSERT_TRUE(bus.waitForEvent(kInhibit, 3));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
  EXPECT_TRUE(bus.waitForEvent(kReleased, 3));
  // One lock per lease that held, however many polls it held for.
  EXPECT_EQ(ChildProcess::occurrences(bus.events(), "inhibit"), 3) << bus.events();
}

// The kernel closes a killed process's descriptors, so the manager sees the lock go at once. The
// bound is the stand-in's monotonic clock at its "released" line against the test's at the kill.
TEST_F(LogindDaemon, ALockHeldBySigkilledDaemonIsGoneWithin100Milliseconds) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND);
  ASSERT_TRUE(bus.up()) << bus.startError();
  placeLease();
  const auto daemon = start("--daemon");
  ASSERT_TRUE(bus.waitForEvent(kInhibit));
  ASSERT_TRUE(daemon->waitForError("lid override on"));

  const auto killedAt = std::chrono::steady_clock::now().time_since_epoch();
  daemon->signal(SIGKILL);
  ASSERT_TRUE(bus.waitForEvent(kReleased));
  const auto released = bus.releasedAt();
  ASSERT_TRUE(released.has_value()) << bus.events();
  EXPECT_LE(*released - killedAt, std::chrono::milliseconds(100))
      << std::chrono::duration_cast<std::chrono::microseconds>(*released - killedAt).count()
      << " µs";
  EXPECT_GE(*released - killedAt, std::chrono::nanoseconds(0));
}

// Each refusal is asked again a poll interval later, over the one connection the daemon keeps.
TEST_F(LogindDaemon, ARefusedLockIsTheFailureLineAtEveryPoll) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, PrivateBus::Manager::refusing);
  ASSERT_TRUE(bus.up()) << bus.startError();
  placeLease();
  const auto daemon = start("--daemon");
  ASSERT_TRUE(daemon->waitForError(kFailure, 3));
  const std::string refused = "refused \"Tarnwick Lid\" from ";
  EXPECT_GE(ChildProcess::occurrences(bus.events(), refused), 3);
  const std::string events = bus.events();
  const std::string::size_type first = events.find(refused);
  ASSERT_NE(first, std::string::npos);
  const std::string sender = events.substr(first, events.find('\n', first) - first);
  EXPECT_EQ(ChildProcess::occurrences(events, sender), ChildProcess::occurrences(events, refused))
      << events;
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
  EXPECT_EQ(ChildProcess::occurrences(daemon->standardError(), "lid override on"), 0);
}

// The heat guard in the real process: the lid closed as the login manager says, a zone hot for the
// guard's (shortened) spell releases the lock with the guard's line, a cool spell takes it again,
// and the lid opened (the manager's PropertiesChanged) lets go of a second hold at once.
TEST_F(LogindDaemon, AHotClosedMachineReleasesTheLockUntilItCoolsOrTheLidOpens) {
  const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, PrivateBus::Manager::answering, {"--lid-closed"});
  ASSERT_TRUE(bus.up()) << bus.startError();
  acpitz(93'000);
  placeLease();
  const auto daemon = start("--daemon", {"--heat-guard=0.5,1"});
  ASSERT_TRUE(bus.waitForEvent(kInhibit));
  ASSERT_TRUE(bus.waitForEvent(kReleased));
  ASSERT_TRUE(
      daemon->waitForError("lid override off: too hot (acpitz 93 °C, its hot point 95 °C)"));

  acpitz(70'000);
  ASSERT_TRUE(daemon->waitForError("lid override allowed again: cooled down"));
  ASSERT_TRUE(bus.waitForEvent(kInhibit, 2));
  acpitz(96'000);
  ASSERT_TRUE(bus.waitForEvent(kReleased, 2));
  ASSERT_TRUE(
      daemon->waitForError("lid override off: too hot (acpitz 96 °C, its hot point 95 °C)"));

  bus.flipLid();
  ASSERT_TRUE(bus.waitForEvent("lid open"));
  ASSERT_TRUE(daemon->waitForError("lid override allowed again: the lid was opened"));
  ASSERT_TRUE(bus.waitForEvent(kInhibit, 3));
  daemon->signal(SIGTERM);
  EXPECT_TRUE(exitedWith(daemon->waitForExit(), 0));
  // The verdict stayed the lease's throughout.
  EXPECT_EQ(ChildProcess::occurrences(daemon->standardError(), "verdict: "), 1)
      << daemon->standardError();
}

// An override of this system exists only while a daemon holds its lock, so revert has nothing to
// switch off: it says so and succeeds, with a manager or without a bus at all.
TEST_F(LogindDaemon, RevertClearsWithoutAskingTheManager) {
  for (const PrivateBus::Manager manager :
       {PrivateBus::Manager::answering, PrivateBus::Manager::absent}) {
    const PrivateBus bus(TARNWICK_STAND_IN_LOGIND, manager);
    ASSERT_TRUE(bus.up()) << bus.startError();
    if (manager == PrivateBus::Manager::absent)
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/socket", 1);
    placeLease();
    const auto revert = start("--revert");
    EXPECT_TRUE(exitedWith(revert->waitForExit(), 0));
    EXPECT_NE(revert->standardError().find("] override cleared\n"), std::string::npos)
        << revert->standardError();
    EXPECT_EQ(revert->standardOutput(), "");
    if (manager == PrivateBus::Manager::answering) {
      EXPECT_EQ(bus.events(), "ready\n");
    }
  }
}

}  // namespace
}  // namespace tarnwick
