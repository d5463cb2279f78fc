// The kernel's owner and mode of an opened object, and whether a name is present in an opened
// folder, links judged as themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fd/HeldAttributes.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Whether it was opened for reading or as a place only; a descriptor that is not open gives the
// call's error.
TEST(HeldAttributes, AreThoseOfTheOpenedObject) {
  const TempDir temp;
  fs::create_directory(temp / "inner");
  std::ofstream(temp / "file") << "top";
  ASSERT_EQ(::chmod((temp / "file").c_str(), 0640), 0);
  const UniqueFd file(::open((temp / "file").c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd inner(::open((temp / "inner").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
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
}

TEST(HeldAttributes, AnEntryIsPresentAsItselfEvenADanglingLink) {
  const TempDir temp;
  std::ofstream(temp / "file") << "top";
  fs::create_symlink("nowhere", temp / "dangling");
  const UniqueFd folder(::open(temp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(entryPresent(folder.get(), "file"));
  EXPECT_TRUE(entryPresent(folder.get(), "dangling"));
  EXPECT_FALSE(entryPresent(folder.get(), "missing"));
  EXPECT_FALSE(entryPresent(-1, "file"));
}

}  // namespace
}  // namespace tarnwick
