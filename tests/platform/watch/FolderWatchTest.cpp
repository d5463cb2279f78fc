// The folder watch on real folders: which folder it watches for one that is missing, and what
// turns its descriptor readable.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "platform/watch/FolderWatch.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

bool readable(const FolderWatch& watch) {
  pollfd fd{watch.fd(), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1;
}

struct FolderWatchTest : ::testing::Test {
  testing::TempDir sandbox;
  FolderWatch watch = FolderWatch::open().value();
};

TEST_F(FolderWatchTest, AMissingFolderIsWatchedThroughItsNearestAncestorUntilItAppears) {
  const std::string inner = sandbox / "a/b/c";
  EXPECT_TRUE(watch.watchOnly({inner}));
  EXPECT_EQ(watch.watched(), std::set<std::string>{sandbox.path()});
  EXPECT_FALSE(watch.watchOnly({inner}));  // nothing new
  EXPECT_FALSE(readable(watch));

  fs::create_directories(inner);
  EXPECT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
  EXPECT_FALSE(readable(watch));
  EXPECT_FALSE(watch.drain());
  // The folder itself from now on; the ancestor no longer.
  EXPECT_TRUE(watch.watchOnly({inner}));
  EXPECT_EQ(watch.watched(), std::set<std::string>{inner});
  watch.drain();  // the kernel's notice that the ancestor's watch went
  testing::writeFile(sandbox / "elsewhere", "x");
  EXPECT_FALSE(readable(watch));
}

TEST_F(FolderWatchTest, EachKindOfChangeInAWatchedFolderWakesIt) {
  const std::string file = sandbox / "lease.json";
  ASSERT_TRUE(watch.watchOnly({sandbox.path()}));
  const std::function<void()> changes[] = {
      [&] { testing::writeFile(file, "1"); },                 // made, written
      [&] { testing::writeFile(file, "2"); },                 // rewritten in place
      [&] { fs::permissions(file, fs::perms::owner_read); },  // attributes
      [&] { testing::replaceFile(file, "3", 0600); },         // replaced by a rename
      [&] { fs::remove(file); },                              // removed
  };
  int i = 0;
  for (const auto& change : changes) {
    change();
    EXPECT_TRUE(readable(watch)) << i;
    watch.drain();
    EXPECT_FALSE(readable(watch)) << i++;
  }
}

TEST_F(FolderWatchTest, ARemovedFolderIsForgottenAndFoundAgainThroughItsParent) {
  const std::string folder = sandbox / "relay";
  fs::create_directory(folder);
  ASSERT_TRUE(watch.watchOnly({folder}));
  fs::remove(folder);
  EXPECT_TRUE(readable(watch));
  watch.drain();
  EXPECT_TRUE(watch.watched().empty());
  EXPECT_TRUE(watch.watchOnly({folder}));
  EXPECT_EQ(watch.watched(), std::set<std::string>{sandbox.path()});
}

// A file system mounted on a watched folder, as the login manager mounts a user's runtime folder on
// the one it made: no event in the folder tells of it, the mount table does, and the name is
// watched anew when listed again.
TEST_F(FolderWatchTest, AFolderMountedOnAWatchedOneIsWatchedWhenListedAgain) {
  TARNWICK_SKIP_UNLESS_ROOT("mount a file system on the watched folder");
  const std::string folder = sandbox / "1000";
  const std::string inner = folder + "/tarnwick";
  fs::create_directory(folder);
  ASSERT_TRUE(watch.watchOnly({inner}));
  const testing::MountedTmpfs mounted(folder, "mode=0700");
  if (!mounted.error().empty()) GTEST_SKIP() << "cannot mount here: " << mounted.error();
  // The mount wakes the waiter once; the wait that sees it takes it in.
  EXPECT_TRUE(readable(watch));
  EXPECT_FALSE(readable(watch));
  EXPECT_TRUE(watch.watchOnly({inner}));
  EXPECT_EQ(watch.watched(), std::set<std::string>{folder});
  EXPECT_FALSE(watch.watchOnly({inner}));  // the same folder as just now
  watch.drain();
  fs::create_directory(inner);
  EXPECT_TRUE(readable(watch));
}

}  // namespace
}  // namespace tarnwick
