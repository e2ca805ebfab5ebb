/*
 * Finds removable volumes on Linux by reading the mount table under the proc root and resolving
 * each mount's device under the sys root, then ejects one through udisksctl with umount2 as a
 * fallback. The roots and the calls it makes come in through the constructor rather than being
 * fixed. List and Eject both rebuild the volume list from scratch on each call.
 */
#include "usb/linux_volumes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/mount.h>

#include "usb/child_process.h"
#include "usb/mount_table.h"

namespace updater {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened reads as empty text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --no-user-interaction makes udisksctl fail rather than wait for an authorisation prompt.
std::vector<std::string> Udisks(const char* command, const std::string& device) {
    return {"udisksctl", command, "--no-user-interaction", "--block-device", "/dev/" + device};
}

}  // namespace

LinuxSystemCalls LinuxSystemCalls::Real() {
    return {RunProgram, [](const std::string& path) { return ::umount2(path.c_str(), 0) == 0; }};
}

LinuxVolumes::LinuxVolumes(std::string procRoot, std::string sysRoot, LinuxSystemCalls calls,
                           std::chrono::milliseconds rescanInterval)
    : procRoot_(std::move(procRoot)),
      sysRoot_(std::move(sysRoot)),
      calls_(std::move(calls)),
      rescanInterval_(rescanInterval) {}

std::optional<LinuxVolumes::BlockDevice> LinuxVolumes::FindBlockDevice(const std::string& majorMinor) const {
    std::error_code error;
    // <sys>/dev/block/8:17 links to .../usb1/.../block/sdb/sdb1; a partition's disk is its parent.
    const fs::path device = fs::canonical(fs::path(sysRoot_) / "dev" / "block" / majorMinor, error);
    if (error)
        return std::nullopt;
    // Example: when 8:17 resolves to .../block/sdb/sdb1, the partition file exists, so the disk is
    // sdb.
    const fs::path disk = fs::exists(device / "partition", error) ? device.parent_path() : device;
    // A device counts as removable when its disk's removable attribute starts with 1 or its
    // resolved path contains /usb.
    const bool removable = ReadText(disk / "removable").rfind('1', 0) == 0;
    const bool usb = device.string().find("/usb") != std::string::npos;
    return BlockDevice{device.filename().string(), disk.filename().string(), removable || usb};
}

std::vector<LinuxVolumes::Volume> LinuxVolumes::RemovableVolumes() const {
    std::vector<Volume> volumes;
    std::string systemDisk;
    for (const auto& entry : ParseMountInfo(ReadText(fs::path(procRoot_) / "self" / "mountinfo"))) {
        const auto device = FindBlockDevice(entry.majorMinor);
        if (!device)
            continue;
        // The disk under / is noted here and filtered out after the loop, because its mount may
        // come after its other volumes in the table.
        if (entry.mountPoint == "/")
            systemDisk = device->disk;
        // Bind mounts show a folder of a volume, not the volume.
        if (device->removable && entry.root == "/") {
            volumes.push_back({entry.mountPoint, device->partition, device->disk});
        }
    }
    volumes.erase(
        std::remove_if(volumes.begin(), volumes.end(), [&](const Volume& volume) { return volume.disk == systemDisk; }),
        volumes.end());
    return volumes;
}

std::vector<std::string> LinuxVolumes::List() const {
    std::vector<std::string> paths;
    for (const auto& volume : RemovableVolumes())
        paths.push_back(volume.mountPoint);
    return paths;
}

bool LinuxVolumes::Eject(const std::string& path) const {
    // Checked afresh: a stale or wrong path must never power off a disk.
    const auto volumes = RemovableVolumes();
    const auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& candidate) {
        return candidate.mountPoint == WithoutTrailingSlash(path);
    });
    if (volume == volumes.end())
        return false;
    // A program that could not start gives absent, which also differs from 0 and so takes the
    // fallback.
    if (calls_.run(Udisks("unmount", volume->partition)) == 0) {
        // The volume is safely off the system once unmounted; a disk that stays powered
        // (another of its volumes is still mounted) is not a failure of this eject.
        calls_.run(Udisks("power-off", volume->disk));
        return true;
    }
    // Falls back to a plain unmount of the mount point, without powering the disk off.
    return calls_.unmount(volume->mountPoint);
}

int LinuxVolumes::OpenChangeSignal() const {
    // O_CLOEXEC keeps the descriptor out of programs spawned later; open returns -1 on failure.
    return ::open((fs::path(procRoot_) / "self" / "mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace updater
