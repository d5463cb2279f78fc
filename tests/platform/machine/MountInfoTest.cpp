// The mount-table line reader and the removable-media folders, and the whole table read from a
// file.
#include <gtest/gtest.h>

#include "platform/machine/MachineState.hpp"
#include "platform/machine/MountInfo.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

// A mount-table line with `point` as its mount point, written as the kernel writes it.
std::string lineWith(std::string_view point) {
  return "612 29 8:33 / " + std::string(point) +
         " rw,nosuid,nodev,relatime shared:340 - vfat /dev/sdc1 rw,uid=1000";
}

TEST(MountInfo, ReadsTheMountPointOfWellFormedLinesOnly) {
  struct Case {
    std::string line;
    std::optional<std::string> point;
  };
  const Case cases[] = {
      {lineWith("/media/alice/USB"), "/media/alice/USB"},
      {"25 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw", "/"},  // no optional fields
      {"40 25 0:37 / /sys/fs/cgroup rw shared:9 master:2 - cgroup2 cgroup2 rw", "/sys/fs/cgroup"},
      {"51 25 0:4 net:[4026531840] /run/netns/a rw - nsfs nsfs rw", "/run/netns/a"},
      // The four escapes the kernel writes; anything else after a backslash is itself.
      {lineWith(R"(/media/alice/My\040Disk\011\012\134x)"), "/media/alice/My Disk\t\n\\x"},
      {lineWith(R"(/media/a\041\13\)"), R"(/media/a\041\13\)"},
      {"612 29 8:33 / /media/alice/USB rw shared:340 -", std::nullopt},  // nothing after "-"
      {"612 29 8:33 / /media/alice/USB rw shared:340 vfat /dev/sdc1 rw", std::nullopt},  // no "-"
      {"612 29 8:33 / /media/alice/USB", std::nullopt},
      {"612 29 8:33 / media/alice/USB rw - vfat /dev/sdc1 rw", std::nullopt},
      {"x 29 8:33 / /media/alice/USB rw - vfat /dev/sdc1 rw", std::nullopt},
      {"612 29 833 / /media/alice/USB rw - vfat /dev/sdc1 rw", std::nullopt},
      {"612 29 8:33 /  /media/alice/USB rw - vfat /dev/sdc1 rw", std::nullopt},  // empty field
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mountPointOfLine(c.line), c.point) << c.line;
}

TEST(MountInfo, NamesVolumesDirectlyInsideTheMediaFolders) {
  struct Case {
    std::string_view point;
    std::string_view user;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"/media/usb0", "alice", "usb0"},
      {"/media/alice/My Disk", "alice", "My Disk"},
      {"/run/media/alice/BACKUP", "alice", "BACKUP"},
      {"/media/bob/USB", "alice", std::nullopt},  // another user's
      {"/run/media/bob/USB", "alice", std::nullopt},
      {"/run/media/USB", "alice", std::nullopt},
      {"/media/alice/USB/inner", "alice", std::nullopt},
      {"/media/alicex/USB", "alice", std::nullopt},
      {"/media/xalice/USB", "alice", std::nullopt},
      {"/media//USB", "", std::nullopt},  // no user name known: only /media itself
      {"/mnt/USB", "alice", std::nullopt},
      {"/home/alice/media/alice/USB", "alice", std::nullopt},
      {"/media", "alice", std::nullopt},
      {"/media/", "alice", std::nullopt},
      {"/", "alice", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(volumeNameOfMountPoint(c.point, c.user), c.name) << c.point << " for " << c.user;
}

// The type of a mount named by its id: the first field must be the id whole, a malformed line names
// nothing, and optional fields before the "-" are passed over.
TEST(MountInfo, NamesTheFileSystemTypeOfAMount) {
  const std::string table =
      "25 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
      "7 25 0:99 / /run/user/1000 rw shared:1 master:2 - fuse.stalled stalled rw\n"
      "71 25 0:55 / /run/user/1001 rw - tmpfs tmpfs rw,mode=700\n"
      "9 broken line - nfs x\n"
      "612 29 8:33 / /media/alice/B rw - vfat /dev/sdc1 rw";
  struct Case {
    std::uint64_t id;
    std::optional<std::string> type;
  };
  const std::vector<Case> cases = {
      {25, "ext4"},      {7, "fuse.stalled"}, {71, "tmpfs"},      {612, "vfat"},
      {9, std::nullopt}, {2, std::nullopt},   {61, std::nullopt}, {1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fileSystemTypeOfMount(table, c.id), c.type) << c.id;
}

TEST(MountInfo, ReadsTheTableLineByLine) {
  const TempDir temp;
  // A last line without a line feed, a malformed one between, a line too long to hold, repeats.
  const std::string longLine = lineWith("/media/alice/" + std::string(std::size_t{70} * 1024, 'L'));
  testing::writeFile(temp / "mountinfo", "25 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n" +
                                             lineWith("/media/alice/B") + "\nbroken line\n" +
                                             longLine + "\n" + lineWith("/media/alice/A") + "\n" +
                                             lineWith("/run/media/alice/B") + "\n" +
                                             lineWith(R"(/media/alice/C\040D)"));
  EXPECT_EQ(readMountedVolumeNames(temp / "mountinfo", "alice"),
            (std::vector<std::string>{"A", "B", "C D"}));
  EXPECT_EQ(readMountedVolumeNames(temp / "missing", "alice"), std::vector<std::string>());
}

}  // namespace
}  // namespace tarnwick
