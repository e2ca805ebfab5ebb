#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quenmar {

// The files under assets/ are embedded in libapp as Qt resources under their own
// relative paths ("assets/icon_eject.svg"); every read of one goes through here, so
// a build needs no files beside the program.
class AssetLoader {
public:
    // The Qt resource path of an asset, for readers that take a file name.
    static QString resourcePath(const QString& asset);
    static bool exists(const QString& asset);
    // The asset's bytes; absent when no such asset is embedded.
    static std::optional<QByteArray> read(const QString& asset);
};

}  // namespace quenmar
