/*
 * Builds a Flight from one file on the volume. lstat checks that the path is a regular file and
 * gives its change time, and the content is read only when asked for. hash() digests that content
 * once and then keeps the result.
 */
#include "cloud/flight.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "utils/volume_file.h"

namespace quenmar {

Flight::Flight(QString filename, std::optional<QByteArray> content, DateTime modified)
    : filename(std::move(filename)), content(std::move(content)), modified(modified) {}

std::optional<Flight> Flight::fromFile(const QString& path, bool loadContent) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds become microseconds: 3 s and 2,500,000 ns give 3,002,500.
    const qint64 microseconds = qint64(info.st_mtim.tv_sec) * 1000000 + info.st_mtim.tv_nsec / 1000;
    std::optional<QByteArray> content;
    if (loadContent) {
        VolumeFileContent read = readVolumeFile(path, volume_caps::flight);
        // Any other read status gives no Flight at all, rather than one without bytes.
        if (read.status != VolumeFileContent::Status::read)
            return std::nullopt;
        content = std::move(read.bytes);
    }
    return Flight(QFileInfo(path).fileName(), std::move(content), DateTime::fromMicrosecondsSinceEpoch(microseconds));
}

std::optional<QString> Flight::hash() const {
    if (!content)
        return std::nullopt;
    // hash_ is mutable so a const call can fill it; nothing clears it, so content changed after
    // the first call keeps the earlier hash.
    if (!hash_) {
        const QByteArray digest = QCryptographicHash::hash(*content, QCryptographicHash::Sha256);
        hash_ = QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
    }
    return hash_;
}

}  // namespace quenmar
