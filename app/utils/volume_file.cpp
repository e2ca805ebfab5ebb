/*
 * Reads files from a device volume under a byte cap. openVolumeFile opens without following a
 * final link and without blocking, and checks the type and size. readVolumeFile then reads through
 * readPastCap and judges by the bytes actually read rather than by the size seen at open.
 */
#include "utils/volume_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "utils/file_descriptor.h"

namespace quenmar {

namespace {

using Status = VolumeFileContent::Status;

// Reads to the end, or until more than cap bytes came; null when reading fails.
std::optional<QByteArray> readPastCap(int fd, qint64 expected, qint64 cap) {
    constexpr qint64 kBlock = 64 << 10;
    QByteArray bytes;
    bytes.reserve(std::min(expected, cap) + 1);
    while (bytes.size() <= cap) {
        const qint64 filled = bytes.size();
        // The reads never ask for more than cap + 1 bytes in total: with cap 16384 and 16000
        // filled, wanted is 385, so a longer file stops at 16385 bytes and is refused.
        const qint64 wanted = std::min(kBlock, cap + 1 - filled);
        bytes.resize(filled + wanted);
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(wanted));
        // errno is saved before resize, which may change it.
        const int error = errno;
        bytes.resize(filled + std::max<ssize_t>(got, 0));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
    }
    return bytes;
}

}  // namespace

OpenedVolumeFile openVolumeFile(const QString& path, qint64 cap) {
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // When open fails, a missing file or a path through a non-folder counts as missing; any other
    // failure, a final link refused by O_NOFOLLOW among them, counts as unreadable.
    if (file.get() < 0)
        return {(errno == ENOENT || errno == ENOTDIR) ? Status::missing : Status::unreadable, FileDescriptor()};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > cap)
        return {Status::unreadable, FileDescriptor()};
    return {Status::read, std::move(file), info.st_size};
}

VolumeFileContent readVolumeFile(const QString& path, qint64 cap) {
    const OpenedVolumeFile opened = openVolumeFile(path, cap);
    if (opened.status != Status::read)
        return {opened.status, {}};
    // The size may change after the check: the bytes read decide.
    std::optional<QByteArray> bytes = readPastCap(opened.file.get(), opened.size, cap);
    if (!bytes || bytes->size() > cap)
        return {Status::unreadable, {}};
    return {Status::read, std::move(*bytes)};
}

}  // namespace quenmar
