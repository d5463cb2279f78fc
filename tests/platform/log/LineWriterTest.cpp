// The journal's stream recognised by its device and inode, and the journal's form of a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LineWriter.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

// Checks two helpers for output that may go to the journal. isJournalStream compares a
// descriptor's device and inode with a "device:inode" string, so the test builds that string from
// fstat on a temporary file and then spoils it in several ways. journalLine turns a priority and a
// message into one prefixed line and needs no descriptor.
TEST(LineWriter, JournalStreamIsTheFileItsDeviceAndInodeName) {
  const testing::TempDir folder;
  testing::writeFile(folder / "stream", "");
  testing::writeFile(folder / "other", "");
  const UniqueFd fd(::open((folder / "stream").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  struct stat status {};
  ASSERT_EQ(::fstat(fd.get(), &status), 0);
  struct stat other {};
  ASSERT_EQ(::stat((folder / "other").c_str(), &other), 0);
  const std::string device = std::to_string(status.st_dev);
  const std::string inode = std::to_string(status.st_ino);

  EXPECT_TRUE(isJournalStream(fd.get(), (device + ":" + inode).c_str()));
  // The values with "x" or ":1" appended start with the right pair, so they catch a parser that
  // stops before the end of the string.
  const std::string notIt[] = {
      device + ":" + std::to_string(other.st_ino),  // another file on the same device
      std::to_string(status.st_dev + 1) + ":" + inode,
      "",
      device,
      device + ":",
      ":" + inode,
      device + ":" + inode + "x",
      device + ":" + inode + ":1",
      "-" + device + ":" + inode,
  };
  for (const std::string& value : notIt)
    EXPECT_FALSE(isJournalStream(fd.get(), value.c_str())) << value;
  EXPECT_FALSE(isJournalStream(fd.get(), nullptr));
  EXPECT_FALSE(isJournalStream(-1, (device + ":" + inode).c_str()));
}

TEST(LineWriter, JournalLineIsThePriorityPrefixTheMessageAndALineFeed) {
  // The number in the prefix is the syslog severity: 3 for error, 4 for warning, 6 for info.
  EXPECT_EQ(journalLine(LogPriority::error, "x; not starting"), "<3>x; not starting\n");
  EXPECT_EQ(journalLine(LogPriority::warning, "could not"), "<4>could not\n");
  EXPECT_EQ(journalLine(LogPriority::info, ""), "<6>\n");
}

}  // namespace
}  // namespace tarnwick
