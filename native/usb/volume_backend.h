#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace updater {

// Where the removable volumes come from: the machine's mount table, or a folder standing in
// for it (demo and end-to-end tests). The one place that chooses is MakeVolumeBackend.
class VolumeBackend {
public:
    virtual ~VolumeBackend() = default;

    // Mount points of the mounted removable volumes, in the platform's order.
    virtual std::vector<std::string> List() const = 0;

    // Unmounts and ejects the volume mounted at path; false unless path is the mount point
    // of one of the volumes List() gives now, or when the platform refuses. Keeps no state:
    // it may run on another thread beside List().
    virtual bool Eject(const std::string& path) const = 0;

    // A descriptor (the caller closes it) that polls with POLLPRI when the volumes may have
    // changed, or -1 when only the periodic rescan notices changes.
    virtual int OpenChangeSignal() const { return -1; }

    virtual std::chrono::milliseconds RescanInterval() const = 0;
};

// The path as the volume lists give it: without trailing slashes.
std::string WithoutTrailingSlash(std::string path);

// The folder named by QUENMAR_VOLUMES_DIR when it is one, else the machine's own volumes.
std::unique_ptr<VolumeBackend> MakeVolumeBackend();

}  // namespace updater
