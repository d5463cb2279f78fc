// Lease intake in the Linux profile's layout: each user's copy in that user's runtime folder,
// believed only when the folder and the copy are that user's, reached without following a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "lid/CopyReading.hpp"
#include "lid/LeaseFolders.hpp"
#include "lid/LeaseIntake.hpp"
#include "places/LidProfile.hpp"
#include "support/StalledMount.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

LidLease lease(double expiresAt, double heartbeatAt = 1000) {
  return LidLease{instantFromUnix(expiresAt), instantFromUnix(heartbeatAt), 0, false};
}

// A runtime root in a temporary folder, and ways to give its entries to any user.
struct RuntimeFolders : ::testing::Test {
  TempDir root;
  const std::string runtime = root / "run";
  LeasePaths paths = [this] {
    LeasePaths linux = kLinuxProfile.leases;
    linux.leaseFile = root / "lease.json";
    linux.runtimeRoot = runtime;
    return linux;
  }();

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving runtime folders to other users";
    fs::create_directory(runtime);
  }

  static void own(const std::string& path, uid_t owner) {
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
  }
  // A folder with mode 0700 given to `owner`.
  static void folder(const std::string& path, uid_t owner) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    own(path, owner);
  }
  // A whole runtime folder: the folder, its "tarnwick" folder and the copy, each with its owner.
  void userFolder(const std::string& name, uid_t folderOwner, uid_t copyOwner,
                  const LidLease& copy = lease(3000), mode_t mode = 0600) const {
    folder(runtime + "/" + name, folderOwner);
    folder(runtime + "/" + name + "/tarnwick", folderOwner);
    const std::string file = runtime + "/" + name + "/tarnwick/lease.json";
    testing::writeFile(file, copy.encode(), mode);
    own(file, copyOwner);
  }
  std::string copyOf(const std::string& name) const {
    return runtime + "/" + name + "/tarnwick/lease.json";
  }
};

TEST_F(RuntimeFolders, ACopyCountsOnlyInItsOwnersFolderReachedWithoutLinks) {
  const std::string elsewhere = root / "elsewhere";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool taken;
  };
  const Case cases[] = {
      {"the user's copy in the user's folder", [&] { userFolder("1000", 1000, 1000); }, true},
      {"the last trusted user", [&] { userFolder("60000", 60000, 60000); }, true},
      {"root's folder and copy", [&] { userFolder("0", 0, 0); }, true},
      {"a folder owned by another uid", [&] { userFolder("1001", 1000, 1000); }, false},
      {"a copy owned by another user", [&] { userFolder("1000", 1000, 1001); }, false},
      {"a copy owned by root in a user's folder", [&] { userFolder("1000", 1000, 0); }, false},
      {"a \"tarnwick\" folder of another user",
       [&] {
         userFolder("1000", 1000, 1000);
         own(runtime + "/1000/tarnwick", 1001);
       },
       false},
      {"a copy writable by others", [&] { userFolder("1000", 1000, 1000, lease(3000), 0666); },
       false},
      {"a system account's own folder", [&] { userFolder("999", 999, 999); }, false},
      {"nobody's own folder", [&] { userFolder("65534", 65534, 65534); }, false},
      {"a folder not named as the system names it", [&] { userFolder("01000", 1000, 1000); },
       false},
      {"a link to the user's folder",
       [&] {
         folder(elsewhere, 1000);
         folder(elsewhere + "/tarnwick", 1000);
         testing::writeFile(elsewhere + "/tarnwick/lease.json", lease(3000).encode(), 0600);
         own(elsewhere + "/tarnwick/lease.json", 1000);
         fs::create_directory_symlink(elsewhere, runtime + "/1000");
         own(runtime + "/1000", 1000);
       },
       false},
      {"a \"tarnwick\" folder that is a link",
       [&] {
         folder(runtime + "/1000", 1000);
         folder(elsewhere, 1000);
         testing::writeFile(elsewhere + "/lease.json", lease(3000).encode(), 0600);
         own(elsewhere + "/lease.json", 1000);
         fs::create_directory_symlink(elsewhere, runtime + "/1000/tarnwick");
         own(runtime + "/1000/tarnwick", 1000);
       },
       false},
      {"a copy that is a link to the user's own lease",
       [&] {
         folder(runtime + "/1000", 1000);
         folder(runtime + "/1000/tarnwick", 1000);
         testing::writeFile(runtime + "/1000/own.json", lease(3000).encode(), 0600);
         own(runtime + "/1000/own.json", 1000);
         fs::create_symlink(runtime + "/1000/own.json", copyOf("1000"));
         own(copyOf("1000"), 1000);
       },
       false},
  };
  for (const Case& c : cases) {
    fs::remove_all(runtime);
    fs::remove_all(elsewhere);
    fs::create_directory(runtime);
    c.plant();
    EXPECT_EQ(readLease(paths), c.taken ? std::optional(lease(3000)) : std::nullopt) << c.what;
  }
}

TEST_F(RuntimeFolders, CandidatesAreTheFixedFileThenEachOwnedFoldersCopy) {
  userFolder("1000", 1000, 1000);
  folder(runtime + "/1002", 1002);  // no copy inside: still the user's candidate
  folder(runtime + "/1001", 1000);  // another uid's folder: none
  testing::writeFile(runtime + "/1003", "not a folder");
  own(runtime + "/1003", 1003);
  std::vector<std::string> candidates = leaseCandidates(paths);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), paths.leaseFile);
  std::sort(candidates.begin() + 1, candidates.end());
  EXPECT_EQ(candidates,
            (std::vector<std::string>{paths.leaseFile, copyOf("1000"), copyOf("1002")}));
  // A relay directory is not this layout's: nothing of it is listed.
  paths.relayDirectory = root.path();
  testing::writeFile(root / "1000.json", lease(3000).encode(), 0600);
  EXPECT_EQ(leaseCandidates(paths).size(), 3u);
}

TEST_F(RuntimeFolders, LatestExpiryWinsAndTheFixedFileWinsATie) {
  userFolder("1000", 1000, 1000, lease(3000, 20));
  userFolder("1001", 1001, 1001, lease(2000));
  EXPECT_EQ(readLease(paths), lease(3000, 20));
  testing::writeFile(paths.leaseFile, lease(3000, 10).encode(), 0644);
  EXPECT_EQ(readLease(paths), lease(3000, 10));
  testing::writeFile(paths.leaseFile, lease(2500).encode(), 0644);
  EXPECT_EQ(readLease(paths), lease(3000, 20));
}

// A file system that never answers, mounted at a user's copy or copy folder, is never entered: the
// copy is no lease, the diagnosis sees nothing there and the watch takes the user's folder. Each
// is done in this thread, so a step that entered the mount would hang the test.
TEST_F(RuntimeFolders, AMountThatNeverAnswersAtTheCopysPlaceIsNeverEntered) {
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: no file system that never answers";
  for (const bool onTheFile : {false, true}) {
    fs::remove_all(runtime);
    fs::create_directory(runtime);
    userFolder("1000", 1000, 1000);
    const testing::StalledMount mount(onTheFile ? copyOf("1000") : runtime + "/1000/tarnwick", 1000,
                                      onTheFile);
    ASSERT_EQ(mount.error(), "");
    EXPECT_EQ(readLease(paths), std::nullopt) << onTheFile;
    EXPECT_EQ(checkCandidates(paths).back(),
              (CandidateCheck{copyOf("1000"), false, false, onTheFile}))
        << onTheFile;
    EXPECT_EQ(leaseFolders(paths).count(runtime + "/1000/tarnwick"), onTheFile ? 1u : 0u);
  }
}

// A user's folder on a file system that never answers holds up a worker thread of its own: the
// reading goes on without that copy, reports the stall once, starts no second worker for it and
// serves a stop; once the mount goes the copy is looked at again.
TEST_F(RuntimeFolders, ALookThatNeverEndsHoldsUpOnlyItsOwnUser) {
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: no file system that never answers";
  userFolder("1000", 1000, 1000);
  folder(runtime + "/0", 0);
  std::optional<testing::StalledMount> mount(std::in_place, runtime + "/0", 0);
  ASSERT_EQ(mount->error(), "");
  // The listing leaves out a folder on such a file system; it is handed to the reader here as one
  // that stalls deeper down would be.
  const std::vector<UserRuntimeFolder> listed = userRuntimeFolders(runtime);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().uid, 1000u);
  const auto folders = [&] {
    std::vector<UserRuntimeFolder> all = userRuntimeFolders(runtime);
    all.push_back({0, runtime + "/0",
                   UniqueFd(::open((runtime + "/0").c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))});
    return all;
  };
  CopyReader reader(0.2);
  const auto read = [&](const std::function<bool()>& stop = {}) {
    return reader.read(folders(), paths.trustedOwners, stop);
  };
  const auto lookOf = [](const CopyReading& reading, uid_t uid) {
    for (const UserCopy& copy : reading.copies)
      if (copy.uid == uid) return copy.look;
    ADD_FAILURE() << "no copy of " << uid;
    return std::optional<CopyLook>();
  };
  const CopyReading first = read();
  EXPECT_EQ(lookOf(first, 0), std::nullopt);
  EXPECT_EQ(first.stalled, std::vector<uid_t>{0});
  EXPECT_EQ(lookOf(first, 1000), (CopyLook{true, lease(3000).encode(), true}));
  const CopyReading again = read();
  EXPECT_EQ(lookOf(again, 0), std::nullopt);
  EXPECT_TRUE(again.stalled.empty());
  const ReadCopies bound = [&](std::vector<UserRuntimeFolder>, OwnerRange owners,
                               const std::function<bool()>& stop) {
    return reader.read(folders(), owners, stop);
  };
  EXPECT_EQ(readLeaseUnlessStopped(paths, {}, bound).lease, lease(3000));
  EXPECT_TRUE(read([] { return true; }).stopped);
  mount.reset();
  EXPECT_TRUE(testing::ChildProcess::eventually([&] { return lookOf(read(), 0).has_value(); },
                                                std::chrono::seconds(10)));
}

}  // namespace
}  // namespace tarnwick
