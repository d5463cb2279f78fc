#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "lid/LeaseIntake.hpp"
#include "lid/LidProfile.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const OwnerRange kMacosOwners = kMacosProfile.leases.trustedOwners;

LidLease lease(double expiresAt, double heartbeatAt = 1000) {
  return LidLease{instantFromUnix(expiresAt), instantFromUnix(heartbeatAt), 0, false};
}

// A sandbox with the fixed lease file and the relay directory inside one temporary folder.
struct Intake : ::testing::Test {
  TempDir root;
  LeasePaths paths{.leaseFile = root / "lease.json", .relayDirectory = root / "relay"};

  Intake() { fs::create_directory(paths.relayDirectory); }
  std::string relayed(std::string_view name) const {
    return paths.relayDirectory + "/" + std::string(name);
  }
  void put(const std::string& path, const LidLease& l, mode_t mode = 0600) const {
    testing::writeFile(path, l.encode(), mode);
  }
};

TEST(TrustRule, OwnersAndModes) {
  struct Case {
    std::uint32_t owner;
    mode_t mode;
    bool trusted;
  };
  for (const Case& c : {
           Case{0, 0644, true},
           Case{501, 0600, true},
           Case{500, 0600, true},
           Case{4294967294u, 0644, true},
           Case{0, 04755, true},
           Case{0, 01755, true},
           Case{499, 0600, false},
           Case{1, 0400, false},
           Case{501, 0664, false},
           Case{501, 0602, false},
           Case{0, 0620, false},
           Case{0, 01777, false},
       }) {
    EXPECT_EQ(isTrustedOwnership(c.owner, c.mode, kMacosOwners), c.trusted)
        << c.owner << " " << std::oct << c.mode;
  }
}

TEST_F(Intake, TrustIsJudgedOnTheEntryItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving files to other owners";
  struct Case {
    uid_t owner;
    mode_t mode;
    bool trusted;
  };
  for (const Case& c :
       {Case{0, 0644, true}, Case{501, 0600, true}, Case{500, 0600, true}, Case{499, 0600, false},
        Case{1, 0644, false}, Case{501, 0664, false}, Case{501, 0602, false}}) {
    put(paths.leaseFile, lease(5000), c.mode);
    ASSERT_EQ(::chown(paths.leaseFile.c_str(), c.owner, 0), 0);
    EXPECT_EQ(isTrustworthy(paths.leaseFile, kMacosOwners), c.trusted)
        << c.owner << " " << std::oct << c.mode;
    EXPECT_EQ(readLease(paths).has_value(), c.trusted) << c.owner << " " << std::oct << c.mode;
  }
  EXPECT_FALSE(isTrustworthy(root / "missing.json", kMacosOwners));
  // A link to a trusted file is judged as the link: not trusted, whatever it points at.
  put(paths.leaseFile, lease(5000), 0644);
  ASSERT_EQ(::chown(paths.leaseFile.c_str(), 0, 0), 0);
  fs::create_symlink(paths.leaseFile, relayed("link.json"));
  EXPECT_FALSE(isTrustworthy(relayed("link.json"), kMacosOwners));
  // The entry's type is not the trust rule's business.
  EXPECT_TRUE(isTrustworthy(paths.relayDirectory, kMacosOwners));
}

TEST_F(Intake, CandidatesAreTheFixedFileThenRelayedJsonEntries) {
  for (const char* name : {"501.json", "501.json.tmp", "notes.txt", "502.JSON", ".hidden.json"})
    testing::writeFile(relayed(name), "{}");
  fs::create_directory(relayed("folder.json"));
  const std::vector<std::string> candidates = leaseCandidates(paths);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), paths.leaseFile);
  std::vector<std::string> rest(candidates.begin() + 1, candidates.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{relayed(".hidden.json"), relayed("501.json"),
                                            relayed("folder.json")}));

  for (const std::string& unlistable : {root / "absent", paths.leaseFile}) {
    testing::writeFile(paths.leaseFile, "not a folder");
    EXPECT_EQ(leaseCandidates({.leaseFile = paths.leaseFile, .relayDirectory = unlistable}),
              std::vector<std::string>{paths.leaseFile})
        << unlistable;
  }
}

TEST_F(Intake, LatestExpiryWinsAndTiesKeepTheEarlierCandidate) {
  struct File {
    const char* name;  // "" for the fixed lease file
    std::string bytes;
    mode_t mode;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::optional<LidLease> expected;
  };
  const auto json = [](const LidLease& l) { return l.encode(); };
  const Case cases[] = {
      {"later relayed copy",
       {{"", json(lease(2000)), 0644}, {"501.json", json(lease(3000)), 0600}},
       lease(3000)},
      {"later fixed file",
       {{"", json(lease(3000)), 0644}, {"501.json", json(lease(2000)), 0600}},
       lease(3000)},
      {"tie: the fixed file first",
       {{"", json(lease(3000, 10)), 0644}, {"501.json", json(lease(3000, 20)), 0600}},
       lease(3000, 10)},
      {"an expired, stale lease with the latest end still wins",
       {{"", json(lease(900, 1)), 0644}, {"501.json", json(lease(800, 790)), 0600}},
       lease(900, 1)},
      {"an undecodable trusted file is skipped",
       {{"", R"({"expiresAt":"2099-01-01T00:00:00Z"})", 0644},
        {"501.json", json(lease(2000)), 0600}},
       lease(2000)},
      {"an untrusted file is skipped",
       {{"", json(lease(9000)), 0666}, {"501.json", json(lease(2000)), 0600}},
       lease(2000)},
      {"nothing decodes", {{"", "", 0644}, {"501.json", "[]", 0600}}, std::nullopt},
      {"nothing there", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    fs::remove(paths.leaseFile);
    fs::remove_all(paths.relayDirectory);
    fs::create_directory(paths.relayDirectory);
    for (const File& f : c.files)
      testing::writeFile(*f.name ? relayed(f.name) : paths.leaseFile, f.bytes, f.mode);
    EXPECT_EQ(readLease(paths), c.expected) << c.what;
  }
}

TEST_F(Intake, TiedRelayedCopiesKeepListingOrder) {
  for (const char* name : {"501.json", "502.json", "503.json"})
    testing::writeFile(relayed(name), lease(3000, std::stoi(name)).encode(), 0600);
  const std::vector<std::string> candidates = leaseCandidates(paths);
  ASSERT_EQ(candidates.size(), 4u);
  const std::string first = fs::path(candidates[1]).filename().string();
  EXPECT_EQ(readLease(paths), lease(3000, std::stoi(first)));
}

TEST_F(Intake, HostileEntriesAreNotLeases) {
  const std::string good = lease(3000).encode();
  const std::string outside = root / "outside.json";
  testing::writeFile(outside, good, 0644);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool isLease;
  };
  const auto padded = [&good](std::size_t size) {
    return good + std::string(size - good.size(), ' ');
  };
  const Case cases[] = {
      {"a plain lease", [&](const std::string& at) { testing::writeFile(at, good, 0600); }, true},
      {"a link to a readable lease",
       [&](const std::string& at) { fs::create_symlink(outside, at); }, false},
      {"a link to /dev/zero", [](const std::string& at) { fs::create_symlink("/dev/zero", at); },
       false},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, false},
      {"a hard link to another name",
       [&](const std::string& at) {
         testing::writeFile(at, good, 0600);
         fs::create_hard_link(at, root / "second-name");
       },
       false},
      {"a folder", [](const std::string& at) { fs::create_directory(at); }, false},
      {"exactly the size bound",
       [&](const std::string& at) { testing::writeFile(at, padded(maximumLeaseFileSize), 0600); },
       true},
      {"one byte over the bound",
       [&](const std::string& at) {
         testing::writeFile(at, padded(maximumLeaseFileSize + 1), 0600);
       },
       false},
      {"a sparse gigabyte",
       [&](const std::string& at) {
         testing::writeFile(at, good, 0600);
         fs::resize_file(at, std::uintmax_t{1} << 30);
       },
       false},
  };
  for (const Case& c : cases) {
    fs::remove_all(paths.relayDirectory);
    fs::remove(root / "second-name");
    fs::create_directory(paths.relayDirectory);
    c.plant(relayed("501.json"));
    EXPECT_EQ(readLease(paths).has_value(), c.isLease) << c.what;
    EXPECT_EQ(readLeaseFile(relayed("501.json")).has_value(), c.isLease) << c.what;
  }
  // The fixed lease file is held to the same rules.
  fs::remove_all(paths.relayDirectory);
  fs::create_symlink(outside, paths.leaseFile);
  EXPECT_EQ(readLease(paths), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
