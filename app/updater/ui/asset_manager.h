#pragma once

#include <QString>
#include <map>
#include <memory>

#include "toolkit/picture.h"

namespace quenmar {

// The icon pictures of the user interface, built once from the embedded assets when
// the manager is made; every place that shows an icon shows the one object held here.
class AssetManager {
public:
    using PictureRef = std::shared_ptr<const toolkit::Picture>;

    AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    const PictureRef iconUpdater;
    const PictureRef iconBurger;
    const PictureRef iconCheckmark;
    const PictureRef iconDownload;
    const PictureRef iconUpload;
    const PictureRef iconExclamation;
    const PictureRef iconProgress;
    const PictureRef iconRss;
    const PictureRef iconEject;
    const PictureRef iconDevices;
    const PictureRef iconSettings;
    const PictureRef iconQuestion;
    const PictureRef iconTray;
    const PictureRef iconQuit;
    const PictureRef iconRepair;
    const PictureRef iconHover;
    const PictureRef iconTriangle;
    const PictureRef iconCheck;

    // Any other picture asset (a model picture, a sport icon), built on first use
    // and shared from then on; null when there is no such picture.
    PictureRef picture(const QString& asset) const;

    // A picture made from an embedded asset by its kind: ".svg" a drawing, ".gif"
    // an animation, anything else a still raster. Null (and logged) when missing.
    static PictureRef load(const QString& asset);

private:
    mutable std::map<QString, PictureRef> pictures_;
};

}  // namespace quenmar
