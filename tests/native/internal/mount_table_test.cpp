/*
 * Checks that ParseMountInfo reads major:minor, root and mount point from each mountinfo line and
 * decodes octal escapes in the mount point such as \040, \011 and \134. It skips text that is not
 * a mount line, lines with no '-' separator, and lines with nothing after the separator.
 */
#include <gtest/gtest.h>

#include "usb/mount_table.h"

namespace updater {
namespace {

TEST(MountTableTest, ReadsDeviceRootAndDecodedMountPoint) {
    const auto entries = ParseMountInfo(
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "40 22 8:17 / /media/user/TAVRI\\040B\\011x rw,nosuid shared:9 master:2 - vfat /dev/sdb1 rw\n"
        "41 22 8:17 /dir /home/back\\134slash rw - vfat /dev/sdb1 rw\n"
        "not a mount line\n"
        "42 22 8:18 / /no/separator rw shared:3 vfat /dev/sdb2 rw\n"
        "43 22 0:45 / /run/user/1000 rw -\n"
        "44 22 8:32 / /media/user/CARD\\04 rw - vfat /dev/sdc rw");
    // Of the seven lines, only those for mounts 22, 40, 41 and 44 are kept.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].majorMinor, "259:2");
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[1].mountPoint, "/media/user/TAVRI B\tx");
    EXPECT_EQ(entries[1].root, "/");
    EXPECT_EQ(entries[2].root, "/dir");
    EXPECT_EQ(entries[2].mountPoint, "/home/back\\slash");
    EXPECT_EQ(entries[3].mountPoint, "/media/user/CARD\\04");  // a cut-off escape stays as it is
}

}  // namespace
}  // namespace updater
