// The daemon in-process: a clock that moves only when the test says, pauses that run the test's
// script (a pause with nothing left to do stands for a termination signal), and a tool that records
// its calls and ends as told. Everything the daemon does lands in one transcript, in order.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>

#include "core/lid/LidLease.hpp"
#include "lid/Daemon.hpp"
#include "lid/LeaseIntake.hpp"
#include "lid/SleepOverride.hpp"
#include "lid/SystemServices.hpp"
#include "places/LidProfile.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const std::string kFailure = "could not set the override; is this running as root?";

struct DaemonRun : ::testing::Test {
  TempDir sandbox;
  const std::string relay = sandbox / "relay";
  Instant now = instantFromUnix(1'800'000'000);
  // How the tool's run ends, by its last argument ("1" on, "0" off); succeeded when not listed.
  std::map<std::string, ToolOutcome> toolEnds;
  // What happens during each pause; once none is left, the pause is cut short by a termination.
  std::deque<std::function<void()>> pauses;
  std::optional<SystemError> watchFails;
  // "tool on", "tool off", "watch", "pause 5" and "log <message>", in the order they happened;
  // the run no termination cuts short shows as "tool off" too.
  std::vector<std::string> transcript;
  // The limits the daemon gave the runs no termination cuts short.
  std::vector<Seconds> runsToEnd;
  // Answers of stopRequested, one per call; no once none is left.
  std::deque<bool> stops;
  int stopLooks = 0;
  // The leases people have handed over, and the status lines the daemon gave its socket.
  std::vector<HandedLease> handed;
  std::vector<std::string> statusLines;
  // The heat guard's input: the lid, and the zones read while it is closed (counted).
  bool lidClosed = false;
  std::vector<ThermalZone> zones;
  int zoneReads = 0;

  DaemonRun() { fs::create_directory(relay); }

  DaemonSetup setup() {
    return DaemonSetup{
        .leases = {.leaseFile = sandbox / "lease.json",
                   .relayDirectory = relay,
                   .copies = CopyLayout::sharedDirectory,
                   .runtimeRoot = {},
                   .handoverSocket = {},
                   .trustedOwners = kMacosProfile.leases.trustedOwners,
                   .choice = kMacosProfile.leases.choice},
        .texts = kMacosProfile.texts,
        .usersDirectory = sandbox / "Users",
        .pollInterval = 5,
        .clock = [this] { return now; },
        .sleep =
            [this](Seconds seconds) {
              transcript.push_back("pause " + std::to_string(static_cast<int>(seconds)));
              if (pauses.empty()) return false;
              const std::function<void()> during = std::move(pauses.front());
              pauses.pop_front();
              during();
              return true;
            },
        .watchFolders = [] {},
        .switchOverride = toolOverride(
            "/usr/bin/pmset",
            [this](const std::string& program, const std::vector<std::string>& arguments) {
              return tool(program, arguments);
            }),
        .finalSwitchOff = toolFinalSwitchOff(
            "/usr/bin/pmset",
            [this](const std::string& program, const std::vector<std::string>& arguments,
                   Seconds limit) {
              runsToEnd.push_back(limit);
              // Whatever a termination would do to a tool's run, this one ends as the tool does.
              const ToolOutcome outcome = tool(program, arguments);
              return outcome == ToolOutcome::interrupted ? ToolOutcome::succeeded : outcome;
            }),
        // No power information: on the adapter, no battery percent.
        .powerSources = [] { return PowerSources(); },
        .log =
            [this](std::string_view message) {
              transcript.push_back("log " + std::string(message));
            },
        .watchTermination = [this]() -> Result<void> {
          transcript.emplace_back("watch");
          if (watchFails) return *watchFails;
          return {};
        },
        .stopRequested =
            [this] {
              ++stopLooks;
              if (stops.empty()) return false;
              const bool stop = stops.front();
              stops.pop_front();
              return stop;
            },
        .leaseFolder = std::make_shared<const UniqueFd>(openLeaseFolder(sandbox / "lease.json")),
        .openIntake = [] { return Result<void>(); },
        .handedLeases = [this] { return handed; },
        .tellStatus = [this](const std::string& line) { statusLines.push_back(line); },
        .thermalZones =
            [this] {
              ++zoneReads;
              return std::span<const ThermalZone>(zones);
            },
        .lidClosed = [this] { return lidClosed; },
        .heatGuard = kHeatGuardTimes,
    };
  }

  ToolOutcome tool(const std::string& program, const std::vector<std::string>& arguments) {
    EXPECT_EQ(program, "/usr/bin/pmset");
    EXPECT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments.at(0), "-a");
    EXPECT_EQ(arguments.at(1), "disablesleep");
    const std::string& last = arguments.back();
    transcript.emplace_back(last == "1" ? "tool on" : last == "0" ? "tool off" : "tool ?");
    const auto found = toolEnds.find(last);
    return found == toolEnds.end() ? ToolOutcome::succeeded : found->second;
  }

  // The relayed copy's name: this user's id, as the relay agent names it.
  std::string copyPath() const { return relay + "/" + std::to_string(::geteuid()) + ".json"; }

  // A relayed lease ending `endsIn` seconds from the test's now, with a heartbeat `beatAgo` seconds
  // before now.
  void placeLease(Seconds endsIn, Seconds beatAgo = 0) const {
    const LidLease lease{now + endsIn, now + -beatAgo, 0, false};
    testing::replaceFile(copyPath(), lease.encode(), 0600);
  }
  void removeLease() const { fs::remove(copyPath()); }

  // The start lines with the users folder present and only the relayed copy in place.
  std::vector<std::string> startLines() const {
    return {
        "log started, polling every 5s",
        "log candidate " + (sandbox / "lease.json") + " exists=false readable=false trusted=false",
        "log candidate " + copyPath() + " exists=true readable=true trusted=true",
    };
  }
};

std::vector<std::string> concat(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The poll's state machine step by step: what changes before each poll, and what the poll reports.
TEST_F(DaemonRun, StepSequences) {
  const OverrideSwitch on{true, ToolOutcome::succeeded};
  const OverrideSwitch off{false, ToolOutcome::succeeded};
  struct Poll {
    std::function<void(DaemonRun&)> before;
    PollReport report;
  };
  struct Case {
    const char* what;
    std::map<std::string, ToolOutcome> toolEnds;
    std::vector<Poll> polls;
  };
  const auto nothing = [](DaemonRun&) {};
  const auto lease = [](DaemonRun& run) { run.placeLease(100); };
  const auto later = [](Seconds seconds) {
    return [seconds](DaemonRun& run) { run.now = run.now + seconds; };
  };
  const auto noLease = [](DaemonRun& run) { run.removeLease(); };
  const Case cases[] = {
      {"a steady noLease logs its verdict once",
       {},
       {{nothing, {{"verdict: noLease"}, {}, false}},
        {nothing, {}},
        {later(1000), {}},
        {nothing, {}}}},
      {"a steady keepAwake switches on once",
       {},
       {{lease, {{"lid override on", "verdict: keepAwake"}, {on}, false}},
        {nothing, {}},
        {later(30), {}},
        {nothing, {}}}},
      {"a failing switch is tried again a poll interval later, logged each time, the verdict once",
       {{"1", ToolOutcome::failed}},
       {{lease, {{kFailure, "verdict: keepAwake"}, {{true, ToolOutcome::failed}}, false}},
        {nothing, {}},
        {later(4.9), {}},
        {later(0.1), {{kFailure}, {{true, ToolOutcome::failed}}, false}},
        {later(5), {{kFailure}, {{true, ToolOutcome::failed}}, false}}}},
      {"a switch-on waits a second after a switch-off; the switch-off waits for nothing",
       {},
       {{lease, {{"lid override on", "verdict: keepAwake"}, {on}, false}},
        {noLease, {{"lid override off: noLease", "verdict: noLease"}, {off}, false}},
        {lease, {{"verdict: keepAwake"}, {}, false}},
        {later(0.9), {}},
        {later(0.1), {{"lid override on"}, {on}, false}},
        {noLease, {{"lid override off: noLease", "verdict: noLease"}, {off}, false}}}},
      {"keepAwake, then expired, then noLease",
       {},
       {{lease, {{"lid override on", "verdict: keepAwake"}, {on}, false}},
        {later(200), {{"lid override off: expired", "verdict: expired"}, {off}, false}},
        {noLease, {{"verdict: noLease"}, {}, false}},
        {nothing, {}}}},
      {"a silent app lets the Mac sleep",
       {},
       {{lease, {{"lid override on", "verdict: keepAwake"}, {on}, false}},
        {later(46),
         {{"lid override off: appStoppedResponding", "verdict: appStoppedResponding"},
          {off},
          false}}}},
      {"a failed switch-off still counts as off: a new lease switches on again",
       {{"0", ToolOutcome::failed}},
       {{lease, {{"lid override on", "verdict: keepAwake"}, {on}, false}},
        {later(200),
         {{"lid override off: expired", "verdict: expired"},
          {{false, ToolOutcome::failed}},
          false}},
        {lease, {{"verdict: keepAwake"}, {}, false}},
        {later(1), {{"lid override on"}, {on}, false}}}},
      {"a termination while switching on: nothing logged",
       {{"1", ToolOutcome::interrupted}},
       {{lease, {{}, {{true, ToolOutcome::interrupted}}, true}}}},
      {"a termination while switching off: nothing logged",
       {{"0", ToolOutcome::interrupted}},
       {{lease, {{"lid override on", "verdict: keepAwake"}, {on}, false}},
        {later(200), {{}, {{false, ToolOutcome::interrupted}}, true}}}},
  };
  for (const Case& c : cases) {
    removeLease();
    now = instantFromUnix(1'800'000'000);
    toolEnds = c.toolEnds;
    transcript.clear();
    Daemon daemon(setup());
    for (std::size_t i = 0; i < c.polls.size(); ++i) {
      c.polls[i].before(*this);
      const PollReport report = daemon.step();
      EXPECT_EQ(report.logged, c.polls[i].report.logged) << c.what << ", poll " << i;
      EXPECT_EQ(report.switched, c.polls[i].report.switched) << c.what << ", poll " << i;
      EXPECT_EQ(report.terminated, c.polls[i].report.terminated) << c.what << ", poll " << i;
    }
    // What the polls report is what they ran and logged, nothing besides: in each poll the switch
    // comes before the lines.
    std::vector<std::string> reported;
    for (const Poll& poll : c.polls) {
      for (const OverrideSwitch& s : poll.report.switched)
        reported.emplace_back(s.disabled ? "tool on" : "tool off");
      for (const std::string& line : poll.report.logged) reported.push_back("log " + line);
    }
    EXPECT_EQ(transcript, reported) << c.what;
  }
}

// The pause after a poll is the poll interval, or the time to the chosen lease's next deadline when
// that is sooner: the instant it expires, or a millisecond past the instant its heartbeat grows
// older than the limit.
TEST_F(DaemonRun, ThePauseEndsAtTheChosenLeasesNextDeadline) {
  struct Case {
    const char* what;
    std::function<void(DaemonRun&)> place;
    Seconds pause;
  };
  const Case cases[] = {
      {"no lease", [](DaemonRun&) {}, 5},
      {"both deadlines beyond the interval", [](DaemonRun& r) { r.placeLease(100); }, 5},
      {"expiry sooner", [](DaemonRun& r) { r.placeLease(2); }, 2},
      {"expiry in a second", [](DaemonRun& r) { r.placeLease(1); }, 1},
      {"expiry exactly at the interval", [](DaemonRun& r) { r.placeLease(5); }, 5},
      {"heartbeat limit sooner", [](DaemonRun& r) { r.placeLease(100, 43); }, 2.001},
      {"heartbeat age exactly at the limit", [](DaemonRun& r) { r.placeLease(100, 45); }, 0.001},
      {"the earlier of the two", [](DaemonRun& r) { r.placeLease(1, 43); }, 1},
      {"stale: expiry still turns the verdict", [](DaemonRun& r) { r.placeLease(3, 60); }, 3},
      {"expired: nothing left to wait for", [](DaemonRun& r) { r.placeLease(-1, 43); }, 5},
      {"a heartbeat ahead of the clock", [](DaemonRun& r) { r.placeLease(100, -30); }, 5},
  };
  for (const Case& c : cases) {
    removeLease();
    c.place(*this);
    Daemon daemon(setup());
    EXPECT_NEAR(daemon.step().pause, c.pause, 1e-6) << c.what;
  }
}

// A deadline that passes while the poll runs leaves no pause at all (the file holds whole seconds).
TEST_F(DaemonRun, ADeadlinePassedDuringThePollLeavesNoPause) {
  placeLease(2);
  DaemonSetup timed = setup();
  // Every look at the clock finds it a second later.
  timed.clock = [this] {
    const Instant at = now;
    now = now + 1;
    return at;
  };
  EXPECT_EQ(Daemon(timed).step().pause, 0);
}

// The loop pauses as each poll says: a lease ending in 2 s is followed at its expiry.
TEST_F(DaemonRun, TheLoopWakesAtTheExpiry) {
  fs::create_directory(sandbox / "Users");
  placeLease(2);
  pauses = {[this] { now = now + 2; }};
  EXPECT_EQ(Daemon(setup()).run(), 0);
  EXPECT_EQ(transcript, concat(concat({"tool off", "watch"}, startLines()),
                               {"tool on", "log lid override on", "log verdict: keepAwake",
                                "pause 2", "tool off", "log lid override off: expired",
                                "log verdict: expired", "pause 5", "tool off"}));
}

TEST_F(DaemonRun, FirstVerdictNoLeaseThenATerminationDuringThePause) {
  testing::writeFile(copyPath(), "not a lease", 0600);
  EXPECT_EQ(Daemon(setup()).run(), 0);
  EXPECT_EQ(transcript,
            concat(concat({"tool off", "watch"}, startLines()),
                   {"log cannot even list /Users", "log verdict: noLease", "pause 5", "tool off"}));
}

TEST_F(DaemonRun, OnThenExpiredThenNoLeaseThenAQuietPoll) {
  fs::create_directory(sandbox / "Users");
  placeLease(100);
  pauses = {[this] { now = now + 200; }, [this] { removeLease(); }, [] {}};
  EXPECT_EQ(Daemon(setup()).run(), 0);
  EXPECT_EQ(transcript,
            concat(concat({"tool off", "watch"}, startLines()),
                   {"tool on", "log lid override on", "log verdict: keepAwake", "pause 5",
                    "tool off", "log lid override off: expired", "log verdict: expired", "pause 5",
                    "log verdict: noLease", "pause 5", "pause 5", "tool off"}));
}

TEST_F(DaemonRun, FailingSwitchIsTriedAndLoggedAtEveryPollInterval) {
  fs::create_directory(sandbox / "Users");
  placeLease(100);
  toolEnds = {{"1", ToolOutcome::failed}};
  pauses = {[this] { now = now + 5; }, [this] { now = now + 5; }};
  EXPECT_EQ(Daemon(setup()).run(), 0);
  const std::string failure = "log " + kFailure;
  EXPECT_EQ(transcript, concat(concat({"tool off", "watch"}, startLines()),
                               {"tool on", failure, "log verdict: keepAwake", "pause 5", "tool on",
                                failure, "pause 5", "tool on", failure, "pause 5", "tool off"}));
}

TEST_F(DaemonRun, TerminationWhileTheToolRunsEndsTheLoopAndSwitchesOff) {
  fs::create_directory(sandbox / "Users");
  placeLease(100);
  toolEnds = {{"1", ToolOutcome::interrupted}};
  pauses = {[] {}};
  EXPECT_EQ(Daemon(setup()).run(), 0);
  EXPECT_EQ(transcript,
            concat(concat({"tool off", "watch"}, startLines()), {"tool on", "tool off"}));
}

// The switch-off on the way out goes through the run that no termination cuts short, with its
// limit; the one at start (before the signals are watched) and those of the polls do not.
TEST_F(DaemonRun, TheSwitchOffOnTheWayOutIsTheRunNoTerminationCutsShort) {
  fs::create_directory(sandbox / "Users");
  placeLease(100);
  pauses = {[this] { now = now + 200; }};
  EXPECT_EQ(Daemon(setup()).run(), 0);
  EXPECT_EQ(transcript, concat(concat({"tool off", "watch"}, startLines()),
                               {"tool on", "log lid override on", "log verdict: keepAwake",
                                "pause 5", "tool off", "log lid override off: expired",
                                "log verdict: expired", "pause 5", "tool off"}));
  EXPECT_EQ(runsToEnd, std::vector<Seconds>{10});
}

// The stop is looked at before each lease candidate; a yes ends the poll where it is, with nothing
// switched or logged, and the loop with the switch-off on the way out.
TEST_F(DaemonRun, AStopBetweenLeaseCandidatesEndsThePollAndTheLoop) {
  for (int i = 0; i < 20; ++i)
    testing::writeFile(relay + "/planted-" + std::to_string(i) + ".json", "{}", 0600);
  placeLease(100);
  const std::size_t candidates = 1 + 20 + 1;  // the fixed file, the planted ones, the copy

  Daemon polling(setup());
  const PollReport whole = polling.step();
  EXPECT_EQ(static_cast<std::size_t>(stopLooks), candidates);
  EXPECT_FALSE(whole.terminated);
  EXPECT_EQ(whole.switched, (std::vector<OverrideSwitch>{{true, ToolOutcome::succeeded}}));

  for (const std::size_t at : {std::size_t{0}, std::size_t{5}, candidates - 1}) {
    stopLooks = 0;
    stops.assign(at, false);
    stops.push_back(true);
    transcript.clear();
    Daemon daemon(setup());
    const PollReport cut = daemon.step();
    EXPECT_TRUE(cut.terminated) << at;
    EXPECT_EQ(cut, (PollReport{{}, {}, true})) << at;
    EXPECT_EQ(static_cast<std::size_t>(stopLooks), at + 1) << at;
    EXPECT_TRUE(transcript.empty()) << at;
  }

  fs::create_directory(sandbox / "Users");
  stops = {false, false, true};
  transcript.clear();
  runsToEnd.clear();
  EXPECT_EQ(Daemon(setup()).run(), 0);
  EXPECT_EQ(transcript.front(), "tool off");
  EXPECT_EQ(transcript.back(), "tool off");
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "tool on"), 0);
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "pause 5"), 0);
  EXPECT_EQ(runsToEnd, std::vector<Seconds>{10});
}

TEST_F(DaemonRun, WithoutATerminationWatchItRefusesToStart) {
  placeLease(100);
  watchFails = SystemError{std::make_error_code(std::errc::too_many_files_open), "signalfd"};
  pauses = {[] {}};
  EXPECT_EQ(Daemon(setup()).run(), kDaemonCannotWatchTermination);
  EXPECT_NE(kDaemonCannotWatchTermination, 0);
  // The override was forced off first and never switched on; nothing else ran.
  EXPECT_EQ(transcript,
            (std::vector<std::string>{
                "tool off", "watch",
                "log cannot watch the termination signals (signalfd: Too many open files); not "
                "starting"}));
}

// The Linux intake: leases people handed over stand beside the fixed file. The start-up diagnosis
// names each person, the status line the socket answers follows the verdict, and a person's lease
// counts like a file's.
TEST_F(DaemonRun, LeasesHandedOverAreCandidatesAndTheStatusFollowsTheVerdict) {
  const LidLease holding{now + 100.0, now, 0, false};
  handed = {{1000, holding, true}, {1001, std::nullopt, true}};
  pauses = {[this] { handed = {{1000, std::nullopt, false}}; }};
  EXPECT_EQ(Daemon(setup()).run(), 0);
  // The socket's path is the setup's, empty here.
  ASSERT_GE(transcript.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(transcript.begin() + 2, transcript.begin() + 6),
            (std::vector<std::string>{
                "log started, polling every 5s",
                "log candidate " + (sandbox / "lease.json") +
                    " exists=false readable=false trusted=false",
                "log candidate uid 1000 on  exists=true readable=true trusted=true",
                "log candidate uid 1001 on  exists=true readable=false trusted=true",
            }));
  EXPECT_NE(std::find(transcript.begin(), transcript.end(), "log lid override on"),
            transcript.end());
  EXPECT_NE(std::find(transcript.begin(), transcript.end(), "log lid override off: noLease"),
            transcript.end());
  EXPECT_EQ(statusLines, (std::vector<std::string>{"keeping the Mac awake with the lid closed",
                                                   "letting the Mac sleep: noLease"}));
}

// The heat guard beside the decision: with the lid closed and the override on, a zone at its limit
// for half a minute switches the override off with the guard's line, the verdict staying as it
// is; the pause ends at the guard's deadline. A minute cool lets it go (said once, and the lease
// switches on again), as does the lid opened; the zones are read only while the lid is closed.
TEST_F(DaemonRun, AHotClosedMachineHasTheOverrideOffUntilItCoolsOrTheLidOpens) {
  const OverrideSwitch on{true, ToolOutcome::succeeded};
  const OverrideSwitch off{false, ToolOutcome::succeeded};
  const std::string tooHot = "lid override off: too hot (acpitz 93 °C, its hot point 95 °C)";
  lidClosed = true;
  zones = {{"thermal_zone0", "acpitz", 93'000, TripPoint{TripKind::hot, 95'000}},
           {"thermal_zone1", "pch", 40'000, std::nullopt}};
  Daemon daemon(setup());
  struct Poll {
    std::function<void(DaemonRun&)> before;
    PollReport report;
  };
  const auto later = [](Seconds seconds) {
    return [seconds](DaemonRun& run) { run.now = run.now + seconds; };
  };
  const auto temperature = [](std::int64_t milliCelsius, Seconds seconds) {
    return [=](DaemonRun& run) {
      run.zones[0].milliCelsius = milliCelsius;
      run.now = run.now + seconds;
    };
  };
  const Poll polls[] = {
      // The override was off before this poll: the spell starts at the next.
      {[](DaemonRun&) {}, {{"lid override on", "verdict: keepAwake"}, {on}, false, 5}},
      {later(5), {{}, {}, false, 5}},
      {later(29.5), {{}, {}, false, 0.5}},
      {later(0.5), {{tooHot}, {off}, false, 5}},
      {later(5), {{}, {}, false, 5}},
      {temperature(70'000, 5), {{}, {}, false, 5}},
      {later(59.5), {{}, {}, false, 0.5}},
      {later(0.5),
       {{"lid override allowed again: cooled down", "lid override on"}, {on}, false, 5}},
      {temperature(93'000, 5), {{}, {}, false, 5}},
      {later(30), {{tooHot}, {off}, false, 5}},
      {[](DaemonRun& run) {
         run.lidClosed = false;
         run.now = run.now + 5;
       },
       {{"lid override allowed again: the lid was opened", "lid override on"}, {on}, false, 5}},
      {later(100), {{}, {}, false, 5}},
  };
  for (std::size_t i = 0; i < std::size(polls); ++i) {
    polls[i].before(*this);
    placeLease(3600);  // a fresh heartbeat: the lease holds throughout
    const int reads = zoneReads;
    const PollReport report = daemon.step();
    EXPECT_EQ(report.logged, polls[i].report.logged) << "poll " << i;
    EXPECT_EQ(report.switched, polls[i].report.switched) << "poll " << i;
    EXPECT_NEAR(report.pause, polls[i].report.pause, 1e-6) << "poll " << i;
    EXPECT_EQ(zoneReads - reads, lidClosed ? 1 : 0) << "poll " << i;
  }
  EXPECT_EQ(zoneReads, 10);
}

// The real services: the poll sets the folder watches before it reads, so the pause after the
// first poll runs its full length, a change after the poll ends the pause at once, and after the
// poll it woke (which watches the new folder) the pause is a full one again.
TEST(DaemonWatches, OnePollThenAFullPause) {
  // A change of the mount table ends a pause too; where it can, the test takes a mount table of its
  // own so that other tests mounting meanwhile do not.
  if (::unshare(CLONE_NEWNS) == 0)
    (void)::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  TempDir sandbox;
  LidSettings settings = settingsFor(kMacosProfile);
  settings.profile.leases.leaseFile = sandbox / "lease.json";
  settings.profile.leases.relayDirectory = sandbox / "relay";
  settings.profile.usersDirectory = sandbox.path();
  settings.powerSupplyDirectory = sandbox / "power";
  SystemServices system;
  DaemonSetup setup = system.setup(settings).daemon;
  int polls = 0;
  setup.powerSources = [&polls] {
    ++polls;
    return PowerSources();
  };
  setup.log = [](std::string_view) {};
  Daemon daemon(setup);
  const auto pause = [&setup](Seconds seconds) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(setup.sleep(seconds));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  daemon.step();
  EXPECT_EQ(polls, 1);
  EXPECT_GE(pause(0.3), 0.25);
  fs::create_directory(sandbox / "relay");
  EXPECT_LT(pause(30), 10);
  daemon.step();
  EXPECT_EQ(polls, 2);
  EXPECT_GE(pause(0.3), 0.25);
}

}  // namespace
}  // namespace tarnwick
