/*
 * Writes a file in full or leaves it as it was. ReplaceFile checks the path with lstat, creates a
 * new temporary beside it under a name from TemporaryName, writes and flushes it, renames it over
 * the path and flushes the folder. A failure at any step after the temporary is open removes the
 * temporary.
 */
#include "common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

namespace updater {
namespace {

// A name no other writer picks: process, a counter and the clock.
std::string TemporaryName(const std::filesystem::path& target) {
    // Static and atomic, so two calls in one process on the same clock tick still get different
    // names.
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(now);
    // Hidden, and not ending in the target's suffix, so nothing takes it for the real file.
    return (target.parent_path() / ("." + target.filename().string() + "." + tag + "~")).string();
}

bool WriteAll(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin without progress.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is on the volume only once its folder is flushed.
void FlushFolder(const std::filesystem::path& target) {
    // A bare file name has no parent, so its folder is the current one.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

}  // namespace

bool ReplaceFile(const char* path, std::string_view bytes) {
    if (path == nullptr || *path == '\0')
        return false;
    struct stat existing {};
    // An existing path must be a regular file; a missing one, ENOENT, is allowed and becomes a new
    // file; any other lstat error fails.
    if (::lstat(path, &existing) == 0 ? !S_ISREG(existing.st_mode) : errno != ENOENT)
        return false;

    const std::filesystem::path target(path);
    std::string temporary;
    int file = -1;
    // Eight names at most; only a name already taken, EEXIST, leads to another try.
    for (int attempt = 0; attempt < 8 && file < 0; ++attempt) {
        temporary = TemporaryName(target);
        file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0 && errno != EEXIST)
            return false;
    }
    if (file < 0)
        return false;
    const bool written = WriteAll(file, bytes) && ::fsync(file) == 0;
    // The result of close counts too; a failed close removes the temporary, as a failed write
    // does.
    const bool closed = ::close(file) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    FlushFolder(target);
    return true;
}

}  // namespace updater
