#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "usb/volume_backend.h"
#include "usb/volume_intervals.h"

namespace updater {

// The calls that act on the machine, replaceable so that tests never touch a real disk.
struct LinuxSystemCalls {
    // Exit status of a program run with these arguments; absent when it could not start.
    std::function<std::optional<int>(const std::vector<std::string>&)> run;
    // Unmounts the file system mounted at the path (umount2); true on success.
    std::function<bool(const std::string&)> unmount;

    static LinuxSystemCalls Real();
};

// Volumes from <procRoot>/self/mountinfo whose block device is removable or attached over
// USB according to <sysRoot>/dev/block; nothing on the disk that holds "/" is listed.
class LinuxVolumes : public VolumeBackend {
public:
    LinuxVolumes(std::string procRoot, std::string sysRoot, LinuxSystemCalls calls = LinuxSystemCalls::Real(),
                 std::chrono::milliseconds rescanInterval = kMountTableRescanInterval);

    std::vector<std::string> List() const override;
    // Through udisks2 (unmount, then power the disk off); umount2 when udisks2 cannot unmount it.
    bool Eject(const std::string& path) const override;
    int OpenChangeSignal() const override;
    std::chrono::milliseconds RescanInterval() const override { return rescanInterval_; }

private:
    struct Volume {
        std::string mountPoint;
        std::string partition;  // block device names, as under /dev
        std::string disk;
    };
    struct BlockDevice {
        std::string partition;
        std::string disk;
        bool removable;
    };

    std::vector<Volume> RemovableVolumes() const;
    std::optional<BlockDevice> FindBlockDevice(const std::string& majorMinor) const;

    std::string procRoot_;
    std::string sysRoot_;
    LinuxSystemCalls calls_;
    std::chrono::milliseconds rescanInterval_;
};

}  // namespace updater
