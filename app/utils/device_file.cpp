#include "utils/device_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "toolkit/error.h"

namespace quenmar {

std::optional<QString> readDeviceTextFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw toolkit::Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw toolkit::Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw toolkit::Error(QStringLiteral("%1 is not valid UTF-8 text").arg(path));
    return text;
}

}  // namespace quenmar
