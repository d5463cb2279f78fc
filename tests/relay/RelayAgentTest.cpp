// The relay agent's loop: following the app, falling back to the container, and its messages.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tuple>

#include "core/lid/LeaseRelay.hpp"
#include "core/lid/LidLease.hpp"
#include "relay/RelayAgent.hpp"
#include "support/RelayTestSupport.hpp"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::exists;
using testing::readFile;
using testing::writeFile;

// The companion's application groups as the build names them: team-prefixed, and bare.
const std::string kTeamGroup(LeaseRelayService::groups[0]);
const std::string kBareGroup(LeaseRelayService::groups[1]);

constexpr const char* kFromApp = "relaying the lease the app sends";
constexpr const char* kNoLease = "no lease to relay";

/// A home with its group containers folder, a relay directory, and an agent over them.
struct AgentSandbox {
  AgentSandbox() { std::filesystem::create_directories(containers); }

  /// Makes the container `name` holding `lease` as its lease file; returns the file's path.
  std::string container(const std::string& name, const std::string& lease) {
    const std::string folder = containers + "/" + name;
    std::filesystem::create_directories(folder);
    writeFile(folder + "/lease.json", lease);
    return folder + "/lease.json";
  }

  testing::TempDir home;
  testing::TempDir relay;
  std::string containers = home / "Library/Group Containers";
  std::string copy = relay / "501.json";
  testing::LogLines log;
  testing::FakeClock clock;
  RelayReceiver receiver{copy, ::getuid(), log.sink(), clock.clock()};
  RelayAgent agent{
      receiver, {LeaseSource::Kind::groupContainers, containers}, clock.clock(), log.sink()};
};

struct AgentTest : ::testing::Test, AgentSandbox {};

TEST_F(AgentTest, FollowsTheAppUntilItFallsSilentThenTheContainer) {
  const std::string file = container(kTeamGroup, testing::kLeaseB);
  receiver.relay(testing::kLeaseA);
  agent.step();
  clock.advance(9.999);
  agent.step();
  EXPECT_EQ(readFile(copy), testing::kLeaseA) << "the container is left alone";

  clock.advance(0.001);  // the app's lease is now exactly as old as the silence limit
  agent.step();
  EXPECT_EQ(readFile(copy), testing::kLeaseB);
  agent.step();

  receiver.relay(testing::kLeaseA);
  clock.advance(-3600);  // a clock set back: the age is negative and counts as fresh
  agent.step();
  EXPECT_EQ(readFile(copy), testing::kLeaseA);

  receiver.revoke();  // the lease file is still there: copied again at the next pass
  EXPECT_FALSE(exists(copy));
  agent.step();
  EXPECT_EQ(readFile(copy), testing::kLeaseB);

  std::filesystem::remove(file);
  agent.step();
  agent.step();
  EXPECT_FALSE(exists(copy));

  const std::string fromFile = "relaying the lease from " + file;
  EXPECT_THAT(log.lines(), ElementsAre(kFromApp, fromFile, kFromApp, fromFile, kNoLease));
}

TEST_F(AgentTest, FallbackOutcomes) {
  struct Case {
    const char* what;
    std::function<std::string(AgentSandbox&)> prepare;  // returns the expected message
    std::optional<std::string> copied;                  // the copy afterwards
  };
  for (const Case& c : std::vector<Case>{
           {"no group containers folder",
            [](AgentSandbox& t) {
              std::filesystem::remove_all(t.home / "Library");
              return kNoLease;
            },
            std::nullopt},
           {"containers of other names, or without a lease file",
            [](AgentSandbox& t) {
              t.container(kBareGroup + ".other", testing::kLeaseA);
              t.container("orvu.tarnwick", testing::kLeaseA);
              std::filesystem::create_directories(t.containers + "/" + kBareGroup);
              ::symlink("/nonexistent", (t.containers + "/x." + kBareGroup).c_str());
              return kNoLease;
            },
            std::nullopt},
           {"a dangling link as the lease file",
            [](AgentSandbox& t) {
              std::filesystem::create_directories(t.containers + "/" + kBareGroup);
              ::symlink("/nonexistent", (t.containers + "/" + kBareGroup + "/lease.json").c_str());
              return kNoLease;
            },
            std::nullopt},
           {"any name with the ending",
            [](AgentSandbox& t) {
              return "relaying the lease from " + t.container("AB" + kBareGroup, "{bytes}");
            },
            "{bytes}"},
           {"a container named with a line feed and a terminal escape: one line, escaped",
            [](AgentSandbox& t) {
              t.container("\n[2026-12-16T12:00:00Z] \x1b[2J" + kBareGroup, "{bytes}");
              return "relaying the lease from " + t.containers +
                     "/\\n[2026-12-16T12:00:00Z] \\x1b[2J" + kBareGroup + "/lease.json";
            },
            "{bytes}"},
           {"a folder as the lease file",
            [](AgentSandbox& t) {
              const std::string file = t.containers + "/" + kBareGroup + "/lease.json";
              std::filesystem::create_directories(file);
              return "lease at " + file + " exists but cannot be read: Is a directory";
            },
            std::nullopt},
           {"a FIFO as the lease file",
            [](AgentSandbox& t) {
              std::filesystem::create_directories(t.containers + "/" + kBareGroup);
              const std::string file = t.containers + "/" + kBareGroup + "/lease.json";
              ::mkfifo(file.c_str(), 0600);
              return "lease at " + file + " exists but cannot be read: Invalid argument";
            },
            std::nullopt},
           {"an oversized lease file",
            [](AgentSandbox& t) {
              const std::string file =
                  t.container(kBareGroup, std::string(LidLease::maximumFileSize + 1, ' '));
              return "lease at " + file + " exists but cannot be read: File too large";
            },
            std::nullopt},
           {"no relay directory",
            [](AgentSandbox& t) {
              t.container(kBareGroup, testing::kLeaseA);
              std::filesystem::remove_all(t.relay.path());
              return "cannot write " + t.copy + ": No such file or directory";
            },
            std::nullopt},
       }) {
    AgentSandbox t;
    writeFile(t.copy, "the previous copy");
    const std::string expected = c.prepare(t);
    EXPECT_EQ(t.agent.pass(), expected) << c.what;
    EXPECT_EQ(testing::contents(t.copy), c.copied) << c.what;
  }
}

// Passes that find the lease file unchanged leave the copy alone, so nothing changes in the folder
// the daemon watches; a changed lease file is copied at the next pass. The log is the same either
// way: one line for the source.
TEST_F(AgentTest, AnUnchangedLeaseFileLeavesTheCopyAlone) {
  const std::string file = container(kBareGroup, testing::kLeaseA);
  const auto stamp = [this] {
    struct stat status {};
    EXPECT_EQ(::lstat(copy.c_str(), &status), 0);
    return std::tuple(status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
                      status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
  };
  agent.step();
  const auto first = stamp();
  for (int pass = 0; pass < 3; ++pass) {
    clock.advance(kRelayPollInterval);
    agent.step();
  }
  EXPECT_EQ(stamp(), first);
  EXPECT_EQ(readFile(copy), testing::kLeaseA);

  testing::replaceFile(file, testing::kLeaseB);
  agent.step();
  EXPECT_NE(stamp(), first);
  EXPECT_EQ(readFile(copy), testing::kLeaseB);
  EXPECT_THAT(log.lines(), ElementsAre("relaying the lease from " + file));
}

TEST_F(AgentTest, TheFirstListedContainerWins) {
  container(kTeamGroup, testing::kLeaseA);
  container(kBareGroup, testing::kLeaseB);
  std::string first;
  DIR* listing = ::opendir(containers.c_str());
  while (const dirent* entry = ::readdir(listing)) {
    if (std::string_view(entry->d_name).ends_with(kBareGroup)) {
      first = entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  EXPECT_EQ(groupContainerLease(containers), containers + "/" + first + "/lease.json");
  agent.step();
  EXPECT_EQ(readFile(copy), readFile(containers + "/" + first + "/lease.json"));
}

}  // namespace
}  // namespace tarnwick
