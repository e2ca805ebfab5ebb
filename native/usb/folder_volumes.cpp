/*
 * Lists the sub-folders of one folder as volumes and ejects one by moving it into the folder's
 * hidden .ejected sub-folder.
 */
#include "usb/folder_volumes.h"

#include <algorithm>

namespace updater {
namespace fs = std::filesystem;
namespace {

// Paths compare after lexical normalisation, so a/./b matches a/b.
fs::path Normalized(const std::string& path) { return fs::path(WithoutTrailingSlash(path)).lexically_normal(); }

}  // namespace

FolderVolumes::FolderVolumes(fs::path folder, std::chrono::milliseconds rescanInterval)
    : folder_(std::move(folder)), rescanInterval_(rescanInterval) {}

std::vector<std::string> FolderVolumes::List() const {
    std::vector<std::string> volumes;
    std::error_code error;
    // The error_code overloads keep the scan from throwing; an error stops it and keeps what was
    // found so far.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.rfind('.', 0) != 0 && it->is_directory(typeError))
            volumes.push_back((folder_ / name).string());
    }
    std::sort(volumes.begin(), volumes.end());
    return volumes;
}

bool FolderVolumes::Eject(const std::string& path) const {
    const auto volumes = List();
    const auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const std::string& candidate) {
        return Normalized(candidate) == Normalized(path);
    });
    if (volume == volumes.end())
        return false;
    // Only a path that List reports gets this far, so .ejected itself or a path outside the folder
    // is never moved.
    const fs::path ejected = folder_ / ".ejected";
    const fs::path target = ejected / fs::path(*volume).filename();
    std::error_code error;
    fs::create_directories(ejected, error);
    // Each step runs only after the previous one succeeded, and the result reports the first
    // failure; the old entry is removed first because rename cannot replace a non-empty folder.
    if (!error)
        fs::remove_all(target, error);
    if (!error)
        fs::rename(*volume, target, error);
    return !error;
}

}  // namespace updater
