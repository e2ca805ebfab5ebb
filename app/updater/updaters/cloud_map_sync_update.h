#pragma once

#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "cloud/map_record.h"
#include "updater/updaters/subscribed_update.h"

namespace quenmar {

class DownloadManager;
struct MapSync;

// The selected maps of one kind that a device lacks, and the map files on it that
// no selected map names. The maps row offers a run while toDownload is not empty.
class CloudMapSyncUpdate : public SubscribedUpdate {
public:
    CloudMapSyncUpdate(const MapSync& kind, std::vector<MapRecord> toDownload, QStringList toDelete);

    QString tag() const override;
    // Stops the map being downloaded, which stays to be downloaded; the run goes
    // on with the next map. Between two maps it stops the next one instead.
    QCoro::Task<> cancel() override;
    // Stops the map being downloaded and the run with it: no other map is
    // downloaded and no map file deleted.
    QCoro::Task<> stop() override;

    // Missing, or of another size than the catalogue's, in catalogue order.
    std::vector<MapRecord> toDownload;
    // File names in the kind's folder, in listing order.
    QStringList toDelete;
    // The downloader of the map being downloaded, a new one for every map; none
    // between two maps.
    std::shared_ptr<DownloadManager> downloader;
    // Whether a cancel came while no map was being downloaded, forgetting it: that
    // cancel is for the map the run takes next.
    bool takeCancel() { return std::exchange(cancelled_, false); }

private:
    const MapSync& kind_;
    bool cancelled_ = false;
};

// The terrain-map and weather-map updates are one class.
using CloudMapsUpdate = CloudMapSyncUpdate;
using CloudWeatherUpdate = CloudMapSyncUpdate;

}  // namespace quenmar
