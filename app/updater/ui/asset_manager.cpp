/*
 * Builds the interface's pictures from embedded assets. The constructor loads each fixed icon once
 * through load, and picture caches any other asset by name on first request. load reads the bytes
 * through AssetLoader, picks a decoder by the file's extension, and logs and returns null when
 * nothing usable comes out.
 */
#include "updater/ui/asset_manager.h"

#include "utils/asset_loader.h"
#include "utils/log.h"

namespace quenmar {

namespace {
AssetManager::PictureRef icon(const char* name) {
    // Icon names are relative to the assets folder.
    return AssetManager::load(QStringLiteral("assets/") + QLatin1String(name));
}
}  // namespace

AssetManager::AssetManager()
    : iconUpdater(icon("icon_updater.svg")),
      iconBurger(icon("icon_burger.svg")),
      iconCheckmark(icon("icon_checkmark.svg")),
      iconDownload(icon("icon_download.svg")),
      iconUpload(icon("icon_upload.svg")),
      iconExclamation(icon("icon_exclamation.svg")),
      iconProgress(icon("icon_progress.gif")),
      iconRss(icon("icon_rss.svg")),
      iconEject(icon("icon_eject.svg")),
      iconDevices(icon("icon_devices.svg")),
      iconSettings(icon("icon_settings.svg")),
      iconQuestion(icon("icon_question.svg")),
      iconTray(icon("icon_tray.svg")),
      iconQuit(icon("icon_quit.svg")),
      iconRepair(icon("icon_repair.svg")),
      iconHover(icon("icon_hover.svg")),
      iconTriangle(icon("icon_triangle.svg")),
      iconCheck(icon("icon_check.svg")) {}

AssetManager::PictureRef AssetManager::picture(const QString& asset) const {
    auto found = pictures_.find(asset);
    // A null result is cached as well, so a missing asset is logged and read only once.
    if (found == pictures_.end())
        found = pictures_.emplace(asset, load(asset)).first;
    return found->second;
}

AssetManager::PictureRef AssetManager::load(const QString& asset) {
    const std::optional<QByteArray> bytes = AssetLoader::read(asset);
    PictureRef picture;
    // The extension check is case-sensitive: a name ending in ".SVG" takes the raster branch.
    if (bytes && asset.endsWith(QLatin1String(".svg")))
        picture = toolkit::Picture::fromSvg(*bytes);
    else if (bytes && asset.endsWith(QLatin1String(".gif")))
        picture = toolkit::Picture::fromAnimation(*bytes);
    else if (bytes)
        picture = toolkit::Picture::fromRaster(*bytes);
    // Also catches a decoder that returned null for bytes that were present.
    if (!picture)
        log().emoji(marker::start, QStringLiteral("Picture ") + asset + QStringLiteral(" is missing or unreadable"));
    return picture;
}

}  // namespace quenmar
