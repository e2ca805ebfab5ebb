#pragma once

#include "updater/updaters/cloud_sync_updater.h"

namespace quenmar {

struct Collection;
class CloudCollectionUpdate;

// Keeps the waypoint and task collections of the device's cloud account on the
// device: one file per collection in "Kivara Cloud/Waypoints and Tasks", beside
// the sync record "sync.json", and no waypoint file that no collection names. A
// collection's file is named by toSafeFileName: the file written, the record's key
// and both comparisons go through it.
class CloudCollectionUpdater : public CloudSyncUpdater {
public:
    static inline const QString collectionsFolder = QStringLiteral("Kivara Cloud/Waypoints and Tasks");
    static inline const QString syncRecord = QStringLiteral("sync.json");

    explicit CloudCollectionUpdater(Cloud& cloud);

    QString tag() const override;
    // Unless the device holds its update: waits for the device's sign-in, then
    // lists the work and attaches the update, which keeps this device's account.
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Completes once the work has started; the work goes on by itself.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

private:
    // The run's work in the collections folder of the volume at root: each collection fetched, then each
    // stray file deleted, each step announced before it is taken.
    QCoro::Task<> process(std::shared_ptr<UpdateRun> run, QString root,
                          std::weak_ptr<CloudCollectionUpdate> weakUpdate);
};

}  // namespace quenmar
