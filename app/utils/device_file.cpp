#include "utils/device_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QStringDecoder>

#include "toolkit/error.h"
#include "toolkit/refusal.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

// Whether the volume's door turned the file away (a link, a FIFO, a folder, a file
// past its cap) rather than failing to read it.
bool isRefused(const QString& path, qint64 cap) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > cap);
}

}  // namespace

std::optional<QString> readDeviceTextFile(const QString& path, qint64 cap) {
    const VolumeFileContent content = readVolumeFile(path, cap);
    if (content.status == VolumeFileContent::Status::missing)
        return std::nullopt;
    if (content.status == VolumeFileContent::Status::unreadable) {
        const QString text =
            QStringLiteral("Cannot read %1: not a regular file of at most %2 bytes").arg(path, QString::number(cap));
        if (isRefused(path, cap))
            throw toolkit::Refusal(text);
        throw toolkit::Error(text);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(content.bytes);
    if (decoder.hasError())
        throw toolkit::Error(QStringLiteral("%1 is not valid UTF-8 text").arg(path));
    return text;
}

}  // namespace quenmar
