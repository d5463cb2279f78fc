// Opening below a folder someone else controls: no link followed, no step out of the folder, no
// other mount entered, by openat2 and by the step-by-step open alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/fd/OpenBeneath.hpp"
#include "platform/fd/SystemCalls.hpp"
#include "support/StalledMount.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using Open = UniqueFd (*)(int, const std::string&, int);
struct Way {
  const char* name;
  Open open;
};
constexpr Way kWays[] = {{"openat2", openBeneath}, {"step by step", openBeneathStepByStep}};

// A folder with a file, a subfolder holding one, and links to both.
class Beneath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(temp.path() + "/folder");
    fs::create_directory(temp.path() + "/folder/inner");
    std::ofstream(temp.path() + "/folder/file") << "top";
    std::ofstream(temp.path() + "/folder/inner/file") << "inner";
    std::ofstream(temp.path() + "/outside") << "outside";
    fs::create_symlink("file", temp.path() + "/folder/link");
    fs::create_symlink("inner", temp.path() + "/folder/linked");
    folder = UniqueFd(::open((temp.path() + "/folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
  }

  TempDir temp;
  UniqueFd folder;
};

TEST_F(Beneath, OpensWhatLiesBelowAndRefusesLinksAndStepsOut) {
  struct Case {
    const char* name;
    int flags;
    const char* bytes;  // nullptr: refused
  };
  for (const Case& c : {
           Case{"file", O_RDONLY, "top"},
           Case{"inner/file", O_RDONLY, "inner"},
           Case{"./inner//file", O_RDONLY, "inner"},
           Case{"link", O_RDONLY, nullptr},
           Case{"linked/file", O_RDONLY, nullptr},
           Case{"../outside", O_RDONLY, nullptr},
           Case{"missing", O_RDONLY, nullptr},
           Case{"file", O_RDONLY | O_DIRECTORY, nullptr},
       }) {
    for (const Way& way : kWays) {
      errno = 0;
      const UniqueFd fd = way.open(folder.get(), c.name, c.flags);
      if (c.bytes == nullptr) {
        EXPECT_FALSE(fd) << way.name << ": " << c.name;
        EXPECT_NE(errno, 0) << way.name << ": " << c.name;
        continue;
      }
      ASSERT_TRUE(fd) << way.name << ": " << c.name << ": " << std::strerror(errno);
      const Result<std::string> read = readBounded(fd.get(), 64);
      ASSERT_TRUE(read) << way.name << ": " << c.name;
      EXPECT_EQ(*read, c.bytes) << way.name << ": " << c.name;
    }
  }
}

TEST_F(Beneath, AFolderOpensAsAPlace) {
  for (const Way& way : kWays) {
    const UniqueFd inner = way.open(folder.get(), "inner", O_PATH | O_DIRECTORY);
    ASSERT_TRUE(inner) << way.name;
    EXPECT_TRUE(way.open(inner.get(), "file", O_RDONLY)) << way.name;
  }
}

// The kernel's owner and mode of what a descriptor refers to, whether it was opened for reading or
// as a place only; a descriptor that is not open gives the call's error.
TEST_F(Beneath, HeldAttributesAreThoseOfTheOpenedObject) {
  ASSERT_EQ(::chmod((temp.path() + "/folder/file").c_str(), 0640), 0);
  const UniqueFd file = openBeneath(folder.get(), "file", O_RDONLY);
  const UniqueFd inner = openBeneath(folder.get(), "inner", O_PATH | O_DIRECTORY);
  const Result<HeldAttributes> ofFile = readHeldAttributes(file.get());
  ASSERT_TRUE(ofFile) << ofFile.error().message();
  EXPECT_EQ(ofFile->owner, ::geteuid());
  EXPECT_EQ(ofFile->mode, S_IFREG | 0640);
  const Result<HeldAttributes> ofInner = readHeldAttributes(inner.get());
  ASSERT_TRUE(ofInner) << ofInner.error().message();
  EXPECT_TRUE(S_ISDIR(ofInner->mode));
  const Result<HeldAttributes> closed = readHeldAttributes(-1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, std::errc::bad_file_descriptor);
  EXPECT_EQ(closed.error().context, "statx");
  EXPECT_FALSE(heldAttributes(-1));
}

// Another file system below the folder is refused at its mount point, and one that never answers
// is refused without being asked anything (a step that asked it would hang the test).
TEST_F(Beneath, AnotherMountIsNeverEntered) {
  TARNWICK_SKIP_UNLESS_ROOT("mount a tmpfs below the folder");
  const std::string place = temp.path() + "/folder/inner";
  ASSERT_EQ(::mount("tmpfs", place.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  std::ofstream(place + "/file") << "mounted";
  for (const Way& way : kWays) {
    EXPECT_FALSE(way.open(folder.get(), "inner/file", O_RDONLY)) << way.name;
    EXPECT_EQ(errno, EXDEV) << way.name;
    EXPECT_FALSE(way.open(folder.get(), "inner", O_PATH | O_DIRECTORY)) << way.name;
  }
  ASSERT_EQ(::umount2(place.c_str(), MNT_DETACH), 0);
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: no file system that never answers";
  const testing::StalledMount stalled(place, 0);
  ASSERT_EQ(stalled.error(), "");
  for (const Way& way : kWays) {
    EXPECT_FALSE(way.open(folder.get(), "inner/file", O_RDONLY)) << way.name;
    EXPECT_FALSE(way.open(folder.get(), "inner", O_PATH | O_DIRECTORY)) << way.name;
  }
}

}  // namespace
}  // namespace tarnwick
