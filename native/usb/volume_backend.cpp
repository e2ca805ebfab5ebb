/*
 * Chooses the volume back end from the environment and trims trailing slashes from paths.
 */
#include "usb/volume_backend.h"

#include <cstdlib>
#include <filesystem>

#include "usb/folder_volumes.h"
#include "usb/linux_volumes.h"

namespace updater {

std::string WithoutTrailingSlash(std::string path) {
    // The size check keeps the root itself: "/media/x//" becomes "/media/x", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::unique_ptr<VolumeBackend> MakeVolumeBackend() {
    const char* folder = std::getenv("QUENMAR_VOLUMES_DIR");
    std::error_code error;
    // An unset or empty variable, a non-directory or a failed check all fall back to the real
    // mount table; the error code keeps is_directory from throwing.
    if (folder != nullptr && *folder != '\0' && std::filesystem::is_directory(folder, error)) {
        return std::make_unique<FolderVolumes>(folder);
    }
    return std::make_unique<LinuxVolumes>("/proc", "/sys");
}

}  // namespace updater
