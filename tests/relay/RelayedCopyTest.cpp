// The relayed copy: exact bytes, mode 0600, one step, and never through a planted name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fd/Files.hpp"
#include "relay/RelayedCopy.hpp"
#include "support/RelayTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::contents;
using testing::exists;
using testing::fileMode;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Checks on real files how a relayed copy is written, kept and refused. The first tests call
// replaceFile directly and look at bytes, mode and the ".tmp" name beside the copy; most later
// ones go through RelayedCopy, which adds a watcher, leaves an up-to-date file alone and checks a
// private folder. A directory placed at the temporary name is how these tests make a write fail.
// The table tests plant a state in a fresh folder for each row, write, and compare the outcome;
// what needs root is skipped without it.
TEST(RelayedCopy, PlacesExactBytesWithMode0600WhateverTheUmask) {
  TempDir relay;
  const std::string copy = relay / "501.json";
  // The length is given because the text contains a NUL: the five bytes are a brace, NUL, 0xff, a
  // newline and a brace. Without it the string would end after the first brace.
  const std::string binary("{\0\xff\n}", 5);
  struct Case {
    mode_t umask;
    std::string bytes;
  };
  // A umask of 0277 would turn a file created with mode 0600 into 0400, so asking for 0600 at
  // creation is not enough to pass that row.
  for (const Case& c : {Case{0, testing::kLeaseA}, Case{0277, binary}, Case{022, ""},
                        Case{077, testing::kLeaseB}}) {
    // The umask belongs to the whole process, so it is put back right after the write. The check
    // in between is an EXPECT, because an ASSERT would return before the restore.
    const mode_t previous = ::umask(c.umask);
    EXPECT_TRUE(replaceFile(copy, c.bytes));
    ::umask(previous);
    EXPECT_EQ(readFile(copy), c.bytes);
    EXPECT_EQ(fileMode(copy), 0600);
    EXPECT_FALSE(exists(copy + ".tmp"));
  }
}

TEST(RelayedCopy, AStaleTemporaryOfOursIsReplaced) {
  TempDir relay;
  const std::string copy = relay / "501.json";
  // The leftover has both other bytes and, after the chmod, another mode, so the checks below
  // would show either one carried over into the copy.
  writeFile(copy + ".tmp", "half a lea");
  ::chmod((copy + ".tmp").c_str(), 0644);
  EXPECT_TRUE(replaceFile(copy, testing::kLeaseA));
  EXPECT_EQ(readFile(copy), testing::kLeaseA);
  EXPECT_EQ(fileMode(copy), 0600);
  EXPECT_FALSE(exists(copy + ".tmp"));
}

TEST(RelayedCopy, AFailedWriteKeepsThePreviousCopyWhole) {
  TempDir relay;
  const std::string copy = relay / "501.json";
  ASSERT_TRUE(replaceFile(copy, testing::kLeaseA));
  ::mkdir((copy + ".tmp").c_str(), 0700);  // a temporary name that cannot be cleared
  // The directory on the temporary name stops the write before the copy's own name is touched, so
  // lease A must still be there in full.
  const Result<void> blocked = replaceFile(copy, testing::kLeaseB);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, std::errc::file_exists);
  EXPECT_EQ(readFile(copy), testing::kLeaseA);

  const Result<void> nowhere = replaceFile(relay / "missing/501.json", testing::kLeaseA);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().code, std::errc::no_such_file_or_directory);
}

TEST(RelayedCopy, TheWatcherHearsAWriteBeforeTheFileAndAFailedOneIsTakenBack) {
  TempDir relay;
  const std::string path = relay / "501.json";
  RelayedCopy copy(path);
  // What the watcher heard, each with what the file held as it heard it.
  std::vector<std::pair<std::optional<std::string>, std::string>> heard;
  // The bytes are copied into strings because a view is only good while what it points at lives.
  // Reading the file inside the callback is what proves the order: lease A paired with "(none)"
  // means the watcher heard it before the file existed.
  copy.onChange([&](std::optional<std::string_view> bytes) {
    heard.emplace_back(bytes ? std::optional<std::string>(*bytes) : std::nullopt,
                       exists(path) ? readFile(path) : "(none)");
  });
  using Heard = decltype(heard);

  // A copy that cannot be written at all is taken back to nothing: it was told nothing before.
  ::mkdir((path + ".tmp").c_str(), 0700);  // a temporary name that cannot be cleared
  EXPECT_FALSE(copy.write(testing::kLeaseA));
  EXPECT_EQ(heard, (Heard{{testing::kLeaseA, "(none)"}, {std::nullopt, "(none)"}}));
  ::rmdir((path + ".tmp").c_str());

  heard.clear();
  ASSERT_TRUE(copy.write(testing::kLeaseA));
  // The pair this adds has lease A on both sides: the file already held the bytes when the watcher
  // was told.
  ASSERT_TRUE(copy.update(testing::kLeaseA));  // unchanged, still told
  EXPECT_EQ(heard, (Heard{{testing::kLeaseA, "(none)"}, {testing::kLeaseA, testing::kLeaseA}}));

  // A failed replacement leaves the old copy, and the watcher hears it again.
  heard.clear();
  ::mkdir((path + ".tmp").c_str(), 0700);
  EXPECT_FALSE(copy.update(testing::kLeaseB));
  EXPECT_EQ(heard,
            (Heard{{testing::kLeaseB, testing::kLeaseA}, {testing::kLeaseA, testing::kLeaseA}}));
  EXPECT_EQ(readFile(path), testing::kLeaseA);
  ::rmdir((path + ".tmp").c_str());

  heard.clear();
  copy.remove();
  // A removal runs the other way round from a write: the file is already gone when the watcher
  // hears that there is no copy.
  EXPECT_EQ(heard, (Heard{{std::nullopt, "(none)"}}));
}

TEST(RelayedCopy, NamesPlantedByAnotherUserInTheSharedDirectoryAreNeverFollowed) {
  if (!testing::runningAsRoot())
    GTEST_SKIP() << "needs root: plants files as one user, writes as another";
  // The installed relay directory: root's, sticky, writable and enterable by all, not listable.
  constexpr uid_t kPlanter = testing::kOtherUid - 1;
  const std::string name = std::to_string(testing::kOtherUid) + ".json";
  struct Case {
    const char* what;
    std::function<void(const std::string& copy, const std::string& target)> plant;
    int error;  // what the writer running as kOtherUid gets
    bool written;
  };
  // lchown gives the link itself to the planter; chown would follow it and change the owner of the
  // target instead.
  const auto plantedLink = [](const std::string& at, const std::string& target) {
    ::symlink(target.c_str(), at.c_str());
    ::lchown(at.c_str(), kPlanter, kPlanter);
  };
  for (const Case& c : {
           Case{"nothing planted", [](auto&, auto&) {}, 0, true},
           Case{"a link as the temporary",
                [&](auto&copy, auto&target) { plantedLink(copy + ".tmp", target); }, EEXIST, false},
           Case{"a file as the temporary",
                [&](auto&copy, auto&) {
                  writeFile(copy + ".tmp", "x");
                  ::chown((copy + ".tmp").c_str(), kPlanter, kPlanter);
                },
                EEXIST, false},
           Case{"a link as the copy", [&](auto&copy, auto&target) { plantedLink(copy, target); },
                EPERM, false},
           Case{"our own stale temporary",
                [](auto&copy, auto&) {
                  writeFile(copy + ".tmp", "stale");
                  ::chown((copy + ".tmp").c_str(), testing::kOtherUid, testing::kOtherUid);
                },
                0, true},
       }) {
    // The writer runs as another user and has to pass through this folder to reach the relay
    // directory, hence the chmod to 0755.
    TempDir root;
    ::chmod(root.path().c_str(), 0755);
    // Mode 01733 lets everyone create names, while the sticky bit lets only a file's owner, the
    // directory's owner or root remove or replace one. So the writer can clear its own stale
    // temporary, but gets EEXIST for the planter's temporary and EPERM for the planter's link at
    // the copy's name. The chmod repeats the mode because the umask takes bits away from what
    // mkdir is asked for.
    const std::string relay = root / "relay";
    ::mkdir(relay.c_str(), 01733);
    ::chmod(relay.c_str(), 01733);
    // Asks for mode 0666 so that file permissions are not what saves the target: a write that
    // followed a planted link should show up as changed bytes.
    const std::string target = root / "target";
    writeFile(target, "precious", 0666);
    const std::string copy = relay + "/" + name;
    c.plant(copy, target);

    // The write runs under the other uid and hands back a plain int, 0 or the error's code value,
    // which the test then compares with the row.
    const int error = testing::runAsUser(testing::kOtherUid, [&] {
      const Result<void> written = replaceFile(copy, testing::kLeaseA);
      return written ? 0 : written.error().code.value();
    });
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(readFile(target), "precious") << c.what;
    if (c.written) {
      struct stat status {};
      // lstat does not follow links, so a link left at the copy's name would be reported as itself
      // and not as the file behind it.
      ASSERT_EQ(::lstat(copy.c_str(), &status), 0) << c.what;
      EXPECT_EQ(status.st_uid, testing::kOtherUid) << c.what;
      EXPECT_EQ(status.st_mode & 07777, 0600u) << c.what;
      EXPECT_EQ(readFile(copy), testing::kLeaseA) << c.what;
      EXPECT_FALSE(exists(copy + ".tmp")) << c.what;
    }
  }
}

// The identity of a file: a rewrite gives the name a new inode; a file left alone keeps it and its
// change time.
struct Identity {
  ino_t inode;
  timespec changed;
  // The change time is compared as well because a file system may give a freed inode number to the
  // next file. timespec has no comparison of its own, so seconds and nanoseconds are compared one
  // by one.
  bool operator==(const Identity& other) const {
    return inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

Identity identityOf(const std::string& path) {
  struct stat status {};
  // A missing file gives an all-zero identity. In the "no copy" row that is the value before the
  // update, and the new file's identity differs from it, as kept = false expects.
  if (::lstat(path.c_str(), &status) != 0) return {};
  return {status.st_ino, status.st_ctim};
}

// Only a regular file of the writer's own, mode 0600, one link, holding exactly the bytes is kept;
// anything else is rewritten whole, and nothing is followed or waited on to find out.
TEST(RelayedCopy, AnUpdateLeavesOnlyACopyHoldingExactlyTheBytes) {
  struct Case {
    const char* what;
    std::function<void(const std::string& copy, const std::string& elsewhere)> plant;
    bool kept;
    bool needsRoot = false;
  };
  const auto ours = [](std::string_view bytes, mode_t mode = 0600) {
    // The lambda keeps its own string because the view may point into a temporary: the result of
    // substr(0, 10) in the table is gone long before the row is planted.
    return [bytes = std::string(bytes), mode](const std::string& copy, const std::string&) {
      writeFile(copy, bytes, mode);
    };
  };
  // One value starts with the lease and runs a byte longer, the other has its exact size with
  // different bytes, so neither comparing a prefix nor comparing sizes is enough to pass.
  const std::string longer = testing::kLeaseA + " ";
  const std::string sameSize(testing::kLeaseA.size(), 'x');
  const Case cases[] = {
      {"the same bytes", ours(testing::kLeaseA), true},
      {"other bytes of the same size", ours(sameSize), false},
      {"the bytes and more", ours(longer), false},
      {"the bytes cut short", ours(testing::kLeaseA.substr(0, 10)), false},
      {"an empty file", ours(""), false},
      {"no copy", [](const std::string&, const std::string&) {}, false},
      {"the same bytes, mode 0644", ours(testing::kLeaseA, 0644), false},
      {"a link to a file with the same bytes",
       [](const std::string& copy, const std::string& elsewhere) {
         writeFile(elsewhere, testing::kLeaseA, 0600);
         ::symlink(elsewhere.c_str(), copy.c_str());
       },
       false},
      {"a second name of a file with the same bytes",
       [](const std::string& copy, const std::string& elsewhere) {
         writeFile(elsewhere, testing::kLeaseA, 0600);
         ::link(elsewhere.c_str(), copy.c_str());
       },
       false},
      {"a FIFO", [](const std::string& copy, const std::string&) { ::mkfifo(copy.c_str(), 0600); },
       false},
      {"the same bytes in another user's file",
       [](const std::string& copy, const std::string&) {
         writeFile(copy, testing::kLeaseA, 0600);
         ASSERT_EQ(::chown(copy.c_str(), testing::kOtherUid, testing::kOtherUid), 0);
       },
       false, true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    // Only this row is passed over and its name noted. GTEST_SKIP returns from the test, so it
    // waits until the other rows have run.
    if (c.needsRoot && !testing::runningAsRoot()) {
      skipped += std::string(skipped.empty() ? "" : ", ") + c.what;
      continue;
    }
    TempDir relay;
    const std::string copy = relay / "501.json";
    const std::string elsewhere = relay / "elsewhere";
    c.plant(copy, elsewhere);
    // Taken before holdsRelayedCopy as well, so for a kept copy the comparison below covers both
    // calls: neither the question nor the update may change the file.
    const Identity before = identityOf(copy);
    // In the FIFO row nobody has the other end open, so a plain blocking open for reading would
    // hang the test here.
    EXPECT_EQ(holdsRelayedCopy(copy, testing::kLeaseA), c.kept) << c.what;
    RelayedCopy relayed(copy);
    EXPECT_TRUE(relayed.update(testing::kLeaseA)) << c.what;
    EXPECT_EQ(identityOf(copy) == before, c.kept) << c.what;
    EXPECT_EQ(readFile(copy), testing::kLeaseA) << c.what;
    EXPECT_EQ(fileMode(copy), 0600) << c.what;
    if (exists(elsewhere)) {
      EXPECT_EQ(readFile(elsewhere), testing::kLeaseA) << c.what << ": written through";
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "needs root to give a file to another user: " << skipped;
}

// A copy in the user's own folder: the folder is made private when missing, and a folder that is
// not the user's private one (open to others, a link, another user's) is refused before any write.
TEST(RelayedCopy, APrivateFolderIsMadeOrCheckedBeforeTheWrite) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& elsewhere)> plant;
    bool written;
    bool needsRoot;
  };
  const Case cases[] = {
      {"missing: made with mode 0700", [](const std::string&, const std::string&) {}, true, false},
      {"the user's own, mode 0700",
       [](const std::string& folder, const std::string&) { ::mkdir(folder.c_str(), 0700); }, true,
       false},
      {"readable by others",
       [](const std::string& folder, const std::string&) {
         ::mkdir(folder.c_str(), 0700);
         ::chmod(folder.c_str(), 0755);
       },
       false, false},
      {"a link to a private folder",
       [](const std::string& folder, const std::string& elsewhere) {
         ::mkdir(elsewhere.c_str(), 0700);
         // The link's destination is itself a private folder of this user, so the link is the only
         // reason left for refusing this row.
         std::filesystem::create_directory_symlink(elsewhere, folder);
       },
       false, false},
      {"another user's",
       [](const std::string& folder, const std::string&) {
         ::mkdir(folder.c_str(), 0700);
         ASSERT_EQ(::chown(folder.c_str(), ::getuid() + 1, 0), 0);
       },
       false, true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) {
      skipped += std::string(skipped.empty() ? "" : ", ") + c.what;
      continue;
    }
    TempDir runtime;
    const std::string folder = runtime / "tarnwick";
    c.plant(folder, runtime / "elsewhere");
    // Unlike the copies above, this one is also given a uid, the user whose private folder it must
    // lie in.
    RelayedCopy copy(folder + "/lease.json", ::getuid());
    const Result<void> written = copy.write(testing::kLeaseA);
    EXPECT_EQ(written.ok(), c.written) << c.what;
    // A refused row expects no file at all, which shows that the folder was turned down before
    // anything was placed in it.
    EXPECT_EQ(contents(folder + "/lease.json"),
              c.written ? std::optional(testing::kLeaseA) : std::nullopt)
        << c.what;
    // In the link row, a file here would mean that the write had gone through the link.
    EXPECT_FALSE(exists(runtime / "elsewhere/lease.json")) << c.what;
    if (c.written) {
      EXPECT_EQ(fileMode(folder), 0700) << c.what;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "needs root to give a folder to another user: " << skipped;
}

// A copy already holding the bytes does not spare the check of its folder: one opened to others
// since is refused as a write is.
TEST(RelayedCopy, AnUpdateChecksThePrivateFolderEvenWhenTheCopyHoldsTheBytes) {
  TempDir runtime;
  const std::string folder = runtime / "tarnwick";
  RelayedCopy copy(folder + "/lease.json", ::getuid());
  ASSERT_TRUE(copy.write(testing::kLeaseA));
  // Succeeds while the folder still has mode 0700, so the refusal further down can only come from
  // the chmod in between.
  EXPECT_TRUE(copy.update(testing::kLeaseA));
  ::chmod(folder.c_str(), 0755);
  const Result<void> refused = copy.update(testing::kLeaseA);
  ASSERT_FALSE(refused);
  // The bytes are the same as before, so an update that looked at the copy first and stopped there
  // would have reported success.
  EXPECT_EQ(refused.error().code, std::errc::operation_not_permitted);
}

}  // namespace
}  // namespace tarnwick
