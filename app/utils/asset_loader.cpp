/*
 * Maps asset names onto the embedded resource tree by prefixing ":/". exists checks for a regular
 * file there, and read returns nothing when the resource cannot be opened.
 */
#include "utils/asset_loader.h"

#include <QFile>
#include <QFileInfo>

namespace quenmar {

QString AssetLoader::resourcePath(const QString& asset) { return QStringLiteral(":/") + asset; }

bool AssetLoader::exists(const QString& asset) { return QFileInfo(resourcePath(asset)).isFile(); }

std::optional<QByteArray> AssetLoader::read(const QString& asset) {
    QFile file(resourcePath(asset));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace quenmar
