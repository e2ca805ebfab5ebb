#include "utils/device_file.h"

#include <QStringDecoder>

#include "toolkit/error.h"
#include "utils/volume_file.h"

namespace quenmar {

std::optional<QString> readDeviceTextFile(const QString& path, qint64 cap) {
    const VolumeFileContent content = readVolumeFile(path, cap);
    if (content.status == VolumeFileContent::Status::missing)
        return std::nullopt;
    if (content.status == VolumeFileContent::Status::unreadable)
        throw toolkit::Error(
            QStringLiteral("Cannot read %1: not a regular file of at most %2 bytes").arg(path, QString::number(cap)));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(content.bytes);
    if (decoder.hasError())
        throw toolkit::Error(QStringLiteral("%1 is not valid UTF-8 text").arg(path));
    return text;
}

}  // namespace quenmar
