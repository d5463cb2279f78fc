/*
 * Checks which lease files the intake accepts and which one it returns when several qualify. The
 * fixture builds a temporary folder with a fixed lease path and a relay directory under the macOS
 * ownership and choice rules; tests plant files there and call the real functions. Candidates are
 * the fixed file followed by the relay directory's .json entries; those that fail on owner, mode,
 * name or content drop out, and the latest expiry decides among the rest. The diagnosis from
 * checkCandidates is held to the same verdicts. Rows that hand files to other users need root and
 * are skipped without it, so an ordinary run covers less.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "lid/LeaseIntake.hpp"
#include "places/LidProfile.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The rows below expect 0 and the ids from 500 to 4294967294 to pass, and 1 and 499 to fail. The
// Linux range would refuse 500 and 501, so these tests name the macOS one whatever platform they
// run on.
const OwnerRange kMacosOwners = kMacosProfile.leases.trustedOwners;

// Both times are Unix seconds, so lease(3000) ended within the first hour of 1970. Tests still
// expect to read such leases back: under this choice rule the intake compares expiry times and
// leaves the question of whether a lease has run out to its caller.
LidLease lease(double expiresAt, double heartbeatAt = 1000) {
  return LidLease{instantFromUnix(expiresAt), instantFromUnix(heartbeatAt), 0, false};
}

// A sandbox with the fixed lease file and the relay directory inside one temporary folder.
struct Intake : ::testing::Test {
  // Must stay declared before paths, whose initializers build on it; members are initialized in
  // declaration order.
  TempDir root;
  LeasePaths paths{.leaseFile = root / "lease.json",
                   .relayDirectory = root / "relay",
                   .copies = CopyLayout::sharedDirectory,
                   .runtimeRoot = {},
                   .handoverSocket = {},
                   .trustedOwners = kMacosProfile.leases.trustedOwners,
                   .choice = kMacosProfile.leases.choice};

  Intake() { fs::create_directory(paths.relayDirectory); }
  std::string relayed(std::string_view name) const {
    return paths.relayDirectory + "/" + std::string(name);
  }
  // This user's relayed copy, under the name the relay agent gives it.
  std::string ownCopy() const { return relayed(std::to_string(::geteuid()) + ".json"); }
  // The file belongs to whoever runs the test, so a row that expects it to be believed relies on
  // that user's id lying in the trusted range. The default mode 0600 passes the mode rule.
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
           // The mode fails on a write bit for group or others: 0664 and 0620 carry 020, 0602
           // carries 002, 01777 carries both. Read bits, setuid (04755) and the sticky bit (01755)
           // make no difference. A tight mode does not rescue a wrong owner, as 1 with 0400 shows.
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
    // The owner is streamed before std::oct, so it prints in decimal and the mode in octal.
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
    // Ownership changes after the write because the file is created as root, and root is itself a
    // trusted owner.
    ASSERT_EQ(::chown(paths.leaseFile.c_str(), c.owner, 0), 0);
    EXPECT_EQ(isTrustworthy(paths.leaseFile, kMacosOwners), c.trusted)
        << c.owner << " " << std::oct << c.mode;
    // The relay directory is still empty here, so the fixed file is the sole source of a lease and
    // readLease has to agree with the trust rule row by row.
    EXPECT_EQ(readLease(paths).has_value(), c.trusted) << c.owner << " " << std::oct << c.mode;
  }
  // A path that does not exist is a plain false, not an error.
  EXPECT_FALSE(isTrustworthy(root / "missing.json", kMacosOwners));
  // A link to a trusted file is judged as the link: not trusted, whatever it points at.
  put(paths.leaseFile, lease(5000), 0644);
  // Root with mode 0644 is the first trusted row above, so the target passes and the refusal below
  // can come only from the link. On Linux a symbolic link's own mode reads as 0777, which has the
  // forbidden write bits.
  ASSERT_EQ(::chown(paths.leaseFile.c_str(), 0, 0), 0);
  fs::create_symlink(paths.leaseFile, relayed("link.json"));
  EXPECT_FALSE(isTrustworthy(relayed("link.json"), kMacosOwners));
  // The entry's type is not the trust rule's business.
  EXPECT_TRUE(isTrustworthy(paths.relayDirectory, kMacosOwners));
}

TEST(NamingRule, TheOwnersIdInCanonicalDecimalThenJson) {
  struct Case {
    const char* name;
    std::uint32_t owner;
    bool named;
  };
  for (const Case& c : {
           // The name must equal the id as it would be printed, so parsing it as a number is not
           // enough: 0501, +501 and 0x1f5 all denote 501 yet fail. 4294967295 is the largest
           // 32-bit id; 4294967296 would wrap to 0, which is why it is paired with owner 0.
           Case{"501.json", 501, true},
           Case{"0.json", 0, true},
           Case{"4294967295.json", 4294967295u, true},
           Case{"502.json", 501, false},
           Case{"0501.json", 501, false},
           Case{"+501.json", 501, false},
           Case{"-501.json", 501, false},
           Case{"501 .json", 501, false},
           Case{" 501.json", 501, false},
           Case{"0x1f5.json", 501, false},
           Case{"501.0.json", 501, false},
           Case{"501.json.json", 501, false},
           Case{"501.JSON", 501, false},
           Case{"501", 501, false},
           Case{"00.json", 0, false},
           Case{".json", 0, false},
           Case{"4294967296.json", 0, false},
       }) {
    EXPECT_EQ(isRelayedCopyName(c.name, c.owner), c.named) << c.name << " " << c.owner;
  }
}

// A relayed copy is believed only under its owner's name; any other entry stays a candidate of the
// diagnosis, neither readable nor trusted. Rows with another owner than this user need root.
TEST_F(Intake, RelayedCopiesAreBelievedUnderTheirOwnersNameAlone) {
  const uid_t self = ::geteuid();
  const std::string own = std::to_string(self);
  struct Case {
    std::string name;
    uid_t owner;
    bool believed;
  };
  const Case cases[] = {
      {own + ".json", self, true},
      {"0" + own + ".json", self, false},
      {"+" + own + ".json", self, false},
      {own + " .json", self, false},
      {"lease.json", self, false},
      {"501.json", 501, true},
      {"502.json", 501, false},
      {"0501.json", 501, false},
      {"0.json", 0, true},
      {"501.json", 0, false},
  };
  for (const Case& c : cases) {
    if (c.owner != self && self != 0) continue;  // giving a file away needs root
    // A fresh directory for each row, since the diagnosis is compared as a whole list and a
    // leftover entry would add a third element.
    fs::remove_all(paths.relayDirectory);
    fs::create_directory(paths.relayDirectory);
    put(relayed(c.name), lease(3000));
    // A group of -1 leaves the group as it is. For rows owned by the current user the call changes
    // nothing.
    ASSERT_EQ(::chown(relayed(c.name).c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(readLease(paths).has_value(), c.believed) << c.name << " of " << c.owner;
    // The last flag is true for the planted entry even when it is not believed, and false for the
    // fixed lease file, which no row creates but which is still reported first.
    EXPECT_EQ(checkCandidates(paths),
              (std::vector<CandidateCheck>{{paths.leaseFile, false, false, false},
                                           {relayed(c.name), c.believed, c.believed, true}}))
        << c.name << " of " << c.owner;
  }
}

// Entries under another name than their owner's are judged by their attributes alone: the intake
// opens (and reads) only the copy that bears its owner's name, the diagnosis too.
TEST_F(Intake, WrongNamedEntriesAreNeverOpened) {
  const std::string other = std::to_string(::geteuid() + 1) + ".json";
  for (const std::string& name : {std::string("planted.json"), other, "0" + other})
    testing::writeFile(relayed(name), std::string(std::size_t{64} * 1024, '7'), 0600);
  put(ownCopy(), lease(3000));
  // The watch starts after the files are written, so the test's own opens are not recorded.
  // IN_NONBLOCK makes read fail once the queue is empty, which ends the loop below instead of
  // hanging it.
  const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch);
  ASSERT_GE(::inotify_add_watch(watch.get(), paths.relayDirectory.c_str(), IN_OPEN | IN_ACCESS), 0);

  EXPECT_EQ(readLease(paths), lease(3000));
  // The fixed file, three misnamed entries and the user's own copy: all five are diagnosed
  // although just one may be opened.
  EXPECT_EQ(checkCandidates(paths).size(), 5u);

  std::vector<std::string> touched;
  // Events are read in place through a cast, so the buffer needs the alignment of inotify_event.
  alignas(inotify_event) char buffer[8192];
  for (ssize_t size; (size = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events about the watched directory itself, such as opening it to list it, carry no name
      // and have len 0.
      if (event->len > 0) touched.emplace_back(event->name);
      // Records vary in size: len counts the name with its padding, so header plus len leads to
      // the next record.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // Without this, a watch that saw nothing would let the loop below pass without checking a single
  // name.
  ASSERT_FALSE(touched.empty());
  for (const std::string& name : touched)
    EXPECT_EQ(relayed(name), ownCopy()) << "opened or read: " << name;
}

TEST_F(Intake, CandidatesAreTheFixedFileThenRelayedJsonEntries) {
  // The suffix must be exactly .json in lower case at the end of the name. A leading dot is no
  // obstacle, and neither the owner's name nor the file type matters yet: folder.json is listed
  // too and left for later checks to refuse.
  for (const char* name : {"501.json", "501.json.tmp", "notes.txt", "502.JSON", ".hidden.json"})
    testing::writeFile(relayed(name), "{}");
  fs::create_directory(relayed("folder.json"));
  const std::vector<std::string> candidates = leaseCandidates(paths);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), paths.leaseFile);
  // Directory order is unspecified, so the relayed part is sorted before comparing; the fixed
  // file's first place is checked separately.
  std::vector<std::string> rest(candidates.begin() + 1, candidates.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{relayed(".hidden.json"), relayed("501.json"),
                                            relayed("folder.json")}));

  // One path does not exist, the other is a regular file. Either way the listing falls back to the
  // fixed file alone.
  for (const std::string& unlistable : {root / "absent", paths.leaseFile}) {
    testing::writeFile(paths.leaseFile, "not a folder");
    LeasePaths unlisted = paths;
    unlisted.relayDirectory = unlistable;
    EXPECT_EQ(leaseCandidates(unlisted), std::vector<std::string>{paths.leaseFile}) << unlistable;
  }
}

TEST_F(Intake, LatestExpiryWinsAndTiesKeepTheEarlierCandidate) {
  struct File {
    bool relayed;  // false for the fixed lease file, true for this user's relayed copy
    std::string bytes;
    mode_t mode;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::optional<LidLease> expected;
  };
  // The optional heartbeat tells equal expiries apart: in the tie row both leases end at 3000, and
  // getting heartbeat 10 back proves the fixed file was kept.
  const auto json = [](const LidLease& l) { return l.encode(); };
  const Case cases[] = {
      {"later relayed copy",
       {{false, json(lease(2000)), 0644}, {true, json(lease(3000)), 0600}},
       lease(3000)},
      {"later fixed file",
       {{false, json(lease(3000)), 0644}, {true, json(lease(2000)), 0600}},
       lease(3000)},
      {"tie: the fixed file first",
       {{false, json(lease(3000, 10)), 0644}, {true, json(lease(3000, 20)), 0600}},
       lease(3000, 10)},
      {"an expired, stale lease with the latest end still wins",
       {{false, json(lease(900, 1)), 0644}, {true, json(lease(800, 790)), 0600}},
       lease(900, 1)},
      {"an undecodable trusted file is skipped",
       {{false, R"({"expiresAt":"2099-01-01T00:00:00Z"})", 0644}, {true, json(lease(2000)), 0600}},
       lease(2000)},
      {"an untrusted file is skipped",
       {{false, json(lease(9000)), 0666}, {true, json(lease(2000)), 0600}},
       lease(2000)},
      {"nothing decodes", {{false, "", 0644}, {true, "[]", 0600}}, std::nullopt},
      {"nothing there", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Both places are cleared so that no row inherits a lease; fs::remove simply returns false
    // when the file is not there.
    fs::remove(paths.leaseFile);
    fs::remove_all(paths.relayDirectory);
    fs::create_directory(paths.relayDirectory);
    for (const File& f : c.files)
      testing::writeFile(f.relayed ? ownCopy() : paths.leaseFile, f.bytes, f.mode);
    EXPECT_EQ(readLease(paths), c.expected) << c.what;
  }
}

TEST_F(Intake, TiedRelayedCopiesKeepListingOrder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: relayed copies of three owners";
  for (const char* name : {"501.json", "502.json", "503.json"}) {
    // The owner's id doubles as the heartbeat, so the lease returned reveals which copy it came
    // from. std::stoi stops at the dot and reads 501 from 501.json.
    testing::writeFile(relayed(name), lease(3000, std::stoi(name)).encode(), 0600);
    ASSERT_EQ(::chown(relayed(name).c_str(), static_cast<uid_t>(std::stoi(name)), 0), 0);
  }
  // The test cannot predict the directory order, so it asks for the listing and expects the winner
  // to be the first relayed entry, at index 1 after the fixed file.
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
  // Trailing spaces keep the JSON decodable, so a refusal is due to size alone. The requested size
  // must not be below the lease's own length, or the unsigned subtraction wraps.
  const auto padded = [&good](std::size_t size) {
    return good + std::string(size - good.size(), ' ');
  };
  // A plain blocking open of a FIFO waits for a writer, so a regression in that row would show as
  // a hang and not as a failed expectation.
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
       [&](const std::string& at) {
         testing::writeFile(at, padded(LidLease::maximumFileSize), 0600);
       },
       true},
      {"one byte over the bound",
       [&](const std::string& at) {
         testing::writeFile(at, padded(LidLease::maximumFileSize + 1), 0600);
       },
       false},
      {"a 5 KiB file",
       [&](const std::string& at) { testing::writeFile(at, padded(std::size_t{5} * 1024), 0600); },
       false},
      {"a sparse gigabyte",
       [&](const std::string& at) {
         testing::writeFile(at, good, 0600);
         // Growing the file leaves a hole, so the gigabyte takes almost no disk space. Its start
         // is still a valid lease, so the row fails if a reader takes the beginning and ignores
         // the size.
         fs::resize_file(at, std::uintmax_t{1} << 30);
       },
       false},
  };
  for (const Case& c : cases) {
    fs::remove_all(paths.relayDirectory);
    fs::remove(root / "second-name");
    fs::create_directory(paths.relayDirectory);
    c.plant(ownCopy());
    EXPECT_EQ(readLease(paths).has_value(), c.isLease) << c.what;
    // The single-file reader must reach the same verdict as the whole intake, so these refusals do
    // not depend on the listing or the choice.
    EXPECT_EQ(readLeaseFile(ownCopy()).has_value(), c.isLease) << c.what;
  }
  // The fixed lease file is held to the same rules.
  fs::remove_all(paths.relayDirectory);
  // The link's target is the same readable lease as before, and with the relay directory gone no
  // other candidate can supply one.
  fs::create_symlink(outside, paths.leaseFile);
  EXPECT_EQ(readLease(paths), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
