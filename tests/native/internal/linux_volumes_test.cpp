// The Linux back end on a fixture mount table and sysfs tree.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "qcore/temp_dir.h"
#include "time_scale.h"
#include "usb/linux_volumes.h"
#include "usb/usb_detect.h"

namespace updater {
namespace {
namespace fs = std::filesystem;

// Paths below sys/devices. The USB disk's path runs through a usb2 segment but its removable flag
// is written as 0. The SATA reader is flagged removable without such a segment, and the NVMe and
// loop devices have neither, so the tests separate the two listing conditions.
constexpr const char* kUsbDisk = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
constexpr const char* kSataCardReader = "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdc";
constexpr const char* kNvmeDisk = "pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1";
constexpr const char* kLoopDevice = "virtual/block/loop0";

// proc and sys roots under a temporary folder, filled the way the kernel lays them out.
class MachineFixture {
public:
    // Partitions are created inside their disk's folder, as sysfs nests them. The eject test then
    // expects /dev/sdb to be powered off after /dev/sdb1 is unmounted.
    MachineFixture() {
        AddBlockDevice(kNvmeDisk, "259:0", false);
        AddBlockDevice(std::string(kNvmeDisk) + "/nvme0n1p2", "259:2", false, true);
        AddBlockDevice(kUsbDisk, "8:16", false);  // USB-attached, not flagged removable
        AddBlockDevice(std::string(kUsbDisk) + "/sdb1", "8:17", false, true);
        AddBlockDevice(std::string(kUsbDisk) + "/sdb2", "8:18", false, true);
        AddBlockDevice(kSataCardReader, "8:32", true);  // removable medium without partitions
        AddBlockDevice(kLoopDevice, "7:0", false);
        // Only the folder is made here, because the ofstream in WriteMountTable does not create
        // missing folders.
        fs::create_directories(dir.file("proc/self"));
    }

    std::string Proc() const { return dir.file("proc").string(); }
    std::string Sys() const { return dir.file("sys").string(); }

    // Whole at once, as the kernel shows it: a watcher polling meanwhile must never read a
    // truncated table (it would see the volumes go).
    void WriteMountTable(const std::string& table) const {
        const fs::path target = dir.file("proc/self/mountinfo");
        // The temporary file sits in the same folder, so rename swaps it for the target in one
        // step.
        const fs::path written = target.string() + ".new";
        std::ofstream(written, std::ios::trunc) << table;
        fs::rename(written, target);
    }

private:
    void AddBlockDevice(const std::string& path, const std::string& majorMinor, bool removable,
                        bool partition = false) {
        const fs::path device = dir.file("sys/devices/" + path);
        fs::create_directories(device);
        // A partition gets a partition file holding 1 and no removable file; a whole disk gets a
        // removable file holding 1 or 0.
        std::ofstream(device / (partition ? "partition" : "removable")) << (partition   ? "1\n"
                                                                            : removable ? "1\n"
                                                                                        : "0\n");
        fs::create_directories(dir.file("sys/dev/block"));
        // The link is named major:minor like the third mountinfo field and points at the absolute
        // device folder inside the temporary root. For example, 8:17 leads to .../block/sdb/sdb1.
        fs::create_directory_symlink(device, dir.file("sys/dev/block/" + majorMinor));
    }

    TempDir dir;
};

// Fields are mount ID, parent ID, major:minor, root within the device, mount point, options,
// optional tags, '-', type, source and super options. Device 8:17 is mounted twice, the second
// time with root /flights. No sysfs entry exists for 0:45.
const std::string kDesktopMounts =
    "22 1 259:2 / / rw shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "30 22 0:45 / /run/user/1000 rw shared:5 - tmpfs tmpfs rw\n"
    "31 22 7:0 / /snap/core/1 ro shared:6 - squashfs /dev/loop0 ro\n"
    "40 22 8:17 / /media/user/TAVRI\\040B rw shared:9 - vfat /dev/sdb1 rw\n"
    "41 22 8:17 /flights /home/user/flights rw shared:9 - vfat /dev/sdb1 rw\n"
    "42 22 8:32 / /media/user/CARD rw shared:10 - vfat /dev/sdc rw\n";

// Records each command run and each unmount instead of performing them; a runResult of nullopt
// makes the run give no result. The lambdas capture this, so a Calls must outlive the LinuxVolumes
// it feeds, and each test declares it first.
struct Calls {
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> unmounts;
    std::optional<int> runResult = 0;
    bool unmountResult = true;

    LinuxSystemCalls Fake() {
        return {[this](const std::vector<std::string>& arguments) {
                    runs.push_back(arguments);
                    return runResult;
                },
                [this](const std::string& path) {
                    unmounts.push_back(path);
                    return unmountResult;
                }};
    }
};

TEST(LinuxVolumesTest, ListsRemovableAndUsbVolumesOnlyInTableOrder) {
    MachineFixture machine;
    machine.WriteMountTable(kDesktopMounts);
    Calls calls;
    const LinuxVolumes volumes(machine.Proc(), machine.Sys(), calls.Fake());
    // Of the two 8:17 mounts only the one with root / is listed, with \040 decoded to a space. The
    // NVMe root, tmpfs and loop entries are left out.
    EXPECT_EQ(volumes.List(), (std::vector<std::string>{"/media/user/TAVRI B", "/media/user/CARD"}));
}

TEST(LinuxVolumesTest, NeverListsTheDiskThatHoldsTheSystem) {
    MachineFixture machine;
    // Here sdb1 holds / and sdb2 holds /boot/efi, so both partitions of the USB disk are refused
    // while the separate reader sdc is still listed.
    machine.WriteMountTable(
        "22 1 8:17 / / rw - ext4 /dev/sdb1 rw\n"
        "23 22 8:18 / /boot/efi rw - vfat /dev/sdb2 rw\n"
        "42 22 8:32 / /media/user/CARD rw - vfat /dev/sdc rw\n");
    Calls calls;
    const LinuxVolumes volumes(machine.Proc(), machine.Sys(), calls.Fake());
    EXPECT_EQ(volumes.List(), (std::vector<std::string>{"/media/user/CARD"}));
    EXPECT_FALSE(volumes.Eject("/"));
    EXPECT_FALSE(volumes.Eject("/boot/efi"));
    EXPECT_TRUE(calls.runs.empty());
    EXPECT_TRUE(calls.unmounts.empty());
}

TEST(LinuxVolumesTest, EjectsThroughUdisksAndFallsBackToUnmount) {
    MachineFixture machine;
    machine.WriteMountTable(kDesktopMounts);
    Calls calls;
    const LinuxVolumes volumes(machine.Proc(), machine.Sys(), calls.Fake());

    // The trailing slash is accepted. When runs succeed, udisksctl unmounts the partition and then
    // powers off its whole disk, and the plain unmount call is not used.
    EXPECT_TRUE(volumes.Eject("/media/user/TAVRI B/"));
    EXPECT_EQ(calls.runs, (std::vector<std::vector<std::string>>{
                              {"udisksctl", "unmount", "--no-user-interaction", "--block-device", "/dev/sdb1"},
                              {"udisksctl", "power-off", "--no-user-interaction", "--block-device", "/dev/sdb"}}));
    EXPECT_TRUE(calls.unmounts.empty());

    calls.runs.clear();
    calls.runResult = std::nullopt;  // udisksctl is not installed
    // With no run result, the mount point is unmounted directly and that success is returned.
    EXPECT_TRUE(volumes.Eject("/media/user/CARD"));
    EXPECT_EQ(calls.unmounts, (std::vector<std::string>{"/media/user/CARD"}));

    calls.runResult = 1;  // in use
    calls.unmountResult = false;
    EXPECT_FALSE(volumes.Eject("/media/user/CARD"));
}

TEST(LinuxVolumesTest, RefusesPathsThatAreNotRemovableMountPoints) {
    MachineFixture machine;
    machine.WriteMountTable(kDesktopMounts);
    Calls calls;
    const LinuxVolumes volumes(machine.Proc(), machine.Sys(), calls.Fake());
    for (const char* path :
         {"/", "/snap/core/1", "/home/user/flights", "/media/user/TAVRI", "/media/user/nothing", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(volumes.Eject(path));
    }
    EXPECT_TRUE(calls.runs.empty());
    EXPECT_TRUE(calls.unmounts.empty());
}

// Record is a plain function with no captures, so events go into this namespace-level vector,
// which the test clears first.
std::vector<int> received;
void Record(int event) { received.push_back(event); }

TEST(LinuxVolumesTest, WatcherReportsMountTableChangesThroughTheQueue) {
    MachineFixture machine;
    machine.WriteMountTable(kDesktopMounts);
    Calls calls;
    UsbDetect detect(
        std::make_unique<LinuxVolumes>(machine.Proc(), machine.Sys(), calls.Fake(), std::chrono::milliseconds(5)));
    received.clear();
    detect.SetCallback(Record);
    detect.Start();
    // A third volume appears. Event 1 marks a volume that came, 0 one that went.
    machine.WriteMountTable(kDesktopMounts + "50 22 8:18 / /media/user/SECOND rw - vfat /dev/sdb2 rw\n");
    // The callback runs only inside ProcessQueue, so each poll round calls it until an event
    // arrives.
    test_time::pollUntil([&] {
        detect.ProcessQueue();
        return !received.empty();
    });
    EXPECT_EQ(received, std::vector<int>{1});
    EXPECT_EQ(detect.Count(), 3);
    // Get counts from 0 over the listed volumes, so index 3, one past the end, gives nullptr.
    EXPECT_STREQ(detect.Get(2), "/media/user/SECOND");
    EXPECT_EQ(detect.Get(3), nullptr);
}

}  // namespace
}  // namespace updater
