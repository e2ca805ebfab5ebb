#pragma once

#include <chrono>
#include <filesystem>

#include "usb/volume_backend.h"
#include "usb/volume_intervals.h"

namespace updater {

// A folder standing in for the machine's volumes: each sub-folder whose name does not start
// with "." is a mounted removable volume; ejecting moves it into the hidden ".ejected".
class FolderVolumes : public VolumeBackend {
public:
    explicit FolderVolumes(std::filesystem::path folder,
                           std::chrono::milliseconds rescanInterval = kVolumeFolderRescanInterval);

    // In name order.
    std::vector<std::string> List() const override;
    // Replaces an ejected volume of the same name.
    bool Eject(const std::string& path) const override;
    std::chrono::milliseconds RescanInterval() const override { return rescanInterval_; }

private:
    std::filesystem::path folder_;
    std::chrono::milliseconds rescanInterval_;
};

}  // namespace updater
