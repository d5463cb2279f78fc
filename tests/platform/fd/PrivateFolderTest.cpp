// The private-folder check: what is made, what is refused and why, and the EPERM form built on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/fd/PrivateFolder.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

// A folder of `mode` exactly, whatever the umask.
void makeFolder(const std::string& path, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  // mkdir takes the umask's bits off the mode it is given, while chmod sets the mode as it stands.
  // Under a umask of 022, mkdir with 0777 would leave 0755, and the cases that open a folder to
  // others would no longer test the rights they name.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Each case starts in a fresh directory where only the parent exists. The path is planted, looked
// at, checked and looked at again, so a case covers both the answer and what the check left on
// disk.
TEST(PrivateFolder, ChecksOwnerThenRightsThroughTheFolderOpenedWithoutFollowing) {
  // Giving a folder to another user needs privileges, so every folder here belongs to this process
  // and the expected owner is varied instead: me + 1 makes an own folder count as someone else's.
  const uid_t me = ::getuid();
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> plant;
    MissingFolder missing;
    uid_t owner;
    // The verdict, or else the error and the step whose context it carries.
    std::optional<FolderPrivacy> privacy;
    // Read only when privacy is empty. A case that expects an error must set step as well, because
    // it is turned into a std::string below and that may not be done with null.
    std::errc error = {};
    const char* step = nullptr;
  };
  const Case cases[] = {
      {"missing: made with mode 0700", [](auto&) {}, MissingFolder::make, me,
       FolderPrivacy::privateFolder},
      {"missing, not made", [](auto&) {}, MissingFolder::fail, me, std::nullopt,
       std::errc::no_such_file_or_directory, "open"},
      {"missing with its parent: the mkdir fails",
       [](auto& folder) { std::filesystem::remove(std::filesystem::path(folder).parent_path()); },
       MissingFolder::make, me, std::nullopt, std::errc::no_such_file_or_directory, "mkdir"},
      {"own, mode 0700", [](auto& folder) { makeFolder(folder, 0700); }, MissingFolder::fail, me,
       FolderPrivacy::privateFolder},
      {"others may enter", [](auto& folder) { makeFolder(folder, 0701); }, MissingFolder::make, me,
       FolderPrivacy::openToOthers},
      {"group may read", [](auto& folder) { makeFolder(folder, 0740); }, MissingFolder::fail, me,
       FolderPrivacy::openToOthers},
      {"another user's", [](auto& folder) { makeFolder(folder, 0700); }, MissingFolder::make,
       me + 1, FolderPrivacy::otherOwner},
      {"another user's and open: the owner decides", [](auto& folder) { makeFolder(folder, 0777); },
       MissingFolder::make, me + 1, FolderPrivacy::otherOwner},
      {"a link to a private folder",
       [](auto& folder) {
         // The target would pass by itself, with the right owner and mode 0700, so a refusal can
         // only come from the link in the last part of the path.
         makeFolder(folder + ".real", 0700);
         std::filesystem::create_directory_symlink(folder + ".real", folder);
       },
       MissingFolder::make, me, std::nullopt, std::errc::not_a_directory, "open"},
      {"a file", [](auto& folder) { testing::writeFile(folder, "", 0600); }, MissingFolder::make,
       me, std::nullopt, std::errc::not_a_directory, "open"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const std::string folder = temp / "parent/private";
    std::filesystem::create_directory(temp / "parent");
    c.plant(folder);
    struct stat before {};
    // lstat looks at the link itself where stat would follow it, and it must run before the check,
    // since a folder made by the check could not be told from a planted one afterwards.
    const bool existed = ::lstat(folder.c_str(), &before) == 0;

    const Result<FolderPrivacy> privacy = checkPrivateFolder(folder, c.owner, c.missing);
    if (c.privacy) {
      ASSERT_TRUE(privacy) << c.name << ": " << privacy.error().message();
      EXPECT_EQ(*privacy, *c.privacy) << c.name;
    } else {
      ASSERT_FALSE(privacy) << c.name;
      EXPECT_EQ(privacy.error().code, c.error) << c.name;
      // The context is the failed step, a space and the path, so the case without a parent expects
      // "mkdir " followed by the folder, which shows that the open before it was not what got
      // reported.
      EXPECT_EQ(privacy.error().context, std::string(c.step) + " " + folder) << c.name;
    }
    struct stat after {};
    if (existed) {
      // The check judges; it never changes what it found.
      ASSERT_EQ(::lstat(folder.c_str(), &after), 0) << c.name;
      // The whole st_mode is compared, file type included, so a link must still be a link and a
      // 0701 folder must keep its 0701.
      EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    } else if (privacy) {
      ASSERT_EQ(::lstat(folder.c_str(), &after), 0) << c.name;
      EXPECT_TRUE(S_ISDIR(after.st_mode)) << c.name;
      // The mask drops the file type and keeps the permission, set-id and sticky bits, so a stray
      // bit among those fails the test too.
      EXPECT_EQ(after.st_mode & 07777, 0700u) << c.name;
    } else {
      // Reached when nothing was there and the check failed, either because making was not asked
      // for or because mkdir had no parent to work in.
      EXPECT_NE(::lstat(folder.c_str(), &after), 0) << c.name << ": nothing made";
    }
  }
}

// The form the relayed copy and the companion's files use: a missing folder is made, anything but
// the user's private folder is EPERM naming the folder and the user, other failures pass through.
TEST(PrivateFolder, PrepareRefusesWithEpermAndMakesTheFoldersAboveAFile) {
  const uid_t me = ::getuid();
  TempDir temp;

  const std::string open = temp / "open";
  makeFolder(open, 0755);
  // The same 0755 folder is refused for two reasons: with me its rights are too wide, with me + 1
  // the owner differs. Both give the same error, and the uid in the context is the one asked for,
  // not the one found.
  for (const uid_t owner : {me, me + 1}) {
    const Result<void> refused = preparePrivateFolder(open, owner);
    ASSERT_FALSE(refused) << owner;
    EXPECT_EQ(refused.error().code, std::errc::operation_not_permitted);
    EXPECT_EQ(refused.error().context,
              open + " is not a private folder of uid " + std::to_string(owner));
  }
  testing::writeFile(temp / "file", "");
  const Result<void> notFolder = preparePrivateFolder(temp / "file", me);
  ASSERT_FALSE(notFolder);
  // A file in the folder's place is a failure to open it and not a verdict on it, so its own code
  // comes through instead of EPERM.
  EXPECT_EQ(notFolder.error().code, std::errc::not_a_directory);

  // None of a, b and private exists yet, so one call has to make three levels.
  const std::string file = temp / "a/b/private/settings.json";
  ASSERT_TRUE(preparePrivateFolderOf(file, me));
  struct stat made {};
  ASSERT_EQ(::stat((temp / "a/b/private").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0700u);
  // The file's path only tells which folder to prepare; the file itself is left for the caller to
  // create.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(preparePrivateFolderOf(file, me)) << "an existing private folder is accepted";
  const Result<void> others = preparePrivateFolderOf(file, me + 1);
  ASSERT_FALSE(others);
  EXPECT_EQ(others.error().code, std::errc::operation_not_permitted);
}

}  // namespace
}  // namespace tarnwick
