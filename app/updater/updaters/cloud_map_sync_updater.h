#pragma once

#include "updater/updaters/cloud_sync_updater.h"

namespace quenmar {

class CloudMapSyncUpdate;
struct MapSync;
class UpdateRun;

// Keeps the maps of one kind (MapSync) that the user selected in the cloud on the
// device: the analysis compares the catalogue's sizes with the files in the kind's
// folder, the run downloads map after map, resuming partly written files, and
// deletes the files that no selected map names.
class CloudMapSyncUpdater : public CloudSyncUpdater {
public:
    QString tag() const override;
    // Waits for the device's sign-in, then attaches what is to download and delete,
    // unless the device has an update of this kind, and sweeps the kind's folder of
    // what this program staged there, the staged downloads of selected maps aside. A
    // catalogue entry whose key is no safe file name is left out (logged).
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Runs sync and completes with it.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

    // The kind's folder below the volume root, or a file in it.
    QString _mapsPath(const QString& filename = {}) const;

protected:
    CloudMapSyncUpdater(Cloud& cloud, const MapSync& kind);

private:
    // Downloads the maps one after the other (a cancelled or failed one stays to be
    // downloaded, and so does one whose address is no secure web address: logged,
    // not fetched, its file kept), then deletes the stale files. A stopped run
    // deletes nothing. A download that raises or a deletion that fails ends the
    // run at once and raises.
    QCoro::Task<> sync(std::shared_ptr<UpdateRun> run, std::shared_ptr<Device> device,
                       std::shared_ptr<CloudMapSyncUpdate> update);

    const MapSync& kind_;
};

}  // namespace quenmar
