#include "updater/updaters/cloud_collection_updater.h"

#include <QDir>
#include <QSet>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/off_loop.h"
#include "toolkit/scheduler.h"
#include "updater/devices/device.h"
#include "updater/updaters/cloud_collection_update.h"
#include "updater/updaters/update_run.h"
#include "utils/file_name.h"
#include "utils/log.h"
#include "utils/staged_sweep.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

// The local files of the folder that take part: regular files whose name ends in
// ".cup" in any letter case. A link or a folder is never deleted.
QStringList waypointFiles(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (name.toLower().endsWith(QLatin1String(".cup")))
            names.append(name);
    }
    return names;
}

// How far the record on the device may fall behind the files a run writes: each
// write of it waits for the device. A run that fails may leave the files of its
// last second unrecorded, and the next run fetches them again; the record never
// names a file the device does not hold.
constexpr toolkit::Duration kRecordInterval = std::chrono::seconds(1);

toolkit::Error unwrittenRecord(const QString& folder) {
    return toolkit::Error(QStringLiteral("Cannot write %1 in %2").arg(CloudCollectionUpdater::syncRecord, folder));
}

}  // namespace

CloudCollectionUpdater::CloudCollectionUpdater(Cloud& cloud) : CloudSyncUpdater(cloud) {}

QString CloudCollectionUpdater::tag() const { return CloudCollectionUpdate::downloadTag; }

QCoro::Task<> CloudCollectionUpdater::analyse(std::shared_ptr<Device> device) {
    auto opening = openAnalysis(device, collectionsFolder);
    std::optional<Opening> opened = co_await std::move(opening);
    if (!opened)
        co_return;
    std::shared_ptr<Account> account = std::move(opened->account);
    const QString folder = opened->folder;
    const QStringList local = waypointFiles(folder);
    const std::vector<Collection> collections = co_await cloud->getCollections(account);
    auto reading = toolkit::awaitDeviceWork(
        device->rootPath, [path = folder + QLatin1Char('/') + syncRecord] { return SyncHistory::fromFile(path); });
    SyncHistory history = co_await std::move(reading);

    // One file per local name; FAT volumes do not tell letter case apart.
    QSet<QString> taken;
    std::vector<Collection> toDownload;
    for (const Collection& collection : collections) {
        const std::optional<QString> name = toSafeFileName(collection.name);
        if (!name) {
            logUpdaters(QStringLiteral("Collection \"%1\" skipped: its name is no file name").arg(collection.name));
            continue;
        }
        if (taken.contains(name->toLower())) {
            logUpdaters(QStringLiteral("Collection \"%1\" skipped: another collection is written as %2")
                            .arg(collection.name, *name));
            continue;
        }
        taken.insert(name->toLower());
        if (!history.isUpToDate(collection, folder + QLatin1Char('/') + *name))
            toDownload.push_back(collection);
    }
    QStringList toDelete;
    for (const QString& name : local) {
        if (!taken.contains(name.toLower()))
            toDelete.append(name);
    }

    const auto downloads = toDownload.size();
    const auto deletions = toDelete.size();
    if (!attach(*device, std::make_shared<CloudCollectionUpdate>(std::move(toDownload), std::move(toDelete),
                                                                 std::move(history), std::move(account))))
        co_return;
    logUpdaters(
        QStringLiteral("Found %1 collections to download and %2 local files to delete").arg(downloads).arg(deletions));
    auto sweeping = sweepStagedFiles(device->rootPath, {.folder = collectionsFolder});
    co_await std::move(sweeping);
}

QCoro::Task<> CloudCollectionUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<CloudCollectionUpdate>(*device);
    startRun(device, update, CloudStatus::downloadingCollections, std::move(done),
             [this, root = device->rootPath, update](std::shared_ptr<UpdateRun> run) {
                 return process(std::move(run), root, update);
             });
    co_return;
}

QCoro::Task<> CloudCollectionUpdater::process(std::shared_ptr<UpdateRun> run, QString root,
                                              std::weak_ptr<CloudCollectionUpdate> weakUpdate) {
    // A folder the volume refuses fails the run like any other write.
    const QString folder = usableFolder(root, collectionsFolder);
    std::vector<Collection> downloads;
    QStringList deletions;
    std::shared_ptr<const Account> account;
    if (const auto update = weakUpdate.lock()) {
        downloads = update->toDownload;
        deletions = update->toDelete;
        account = update->account;
    }
    const double total = double(downloads.size() + std::size_t(deletions.size()));
    RunTally& tally = run->count(downloads.size() + std::size_t(deletions.size()),
                                 QStringLiteral("collections and stray files"), QStringLiteral("done"));
    std::size_t step = 0;
    toolkit::Duration recorded = toolkit::Scheduler::instance().now();
    bool unrecorded = false;  // files written that the record on the device lacks
    for (const Collection& collection : downloads) {
        if (!run->goesOn())
            break;
        run->step(double(step++) / total);
        // Held through the step: a file written is recorded also when the device goes meanwhile.
        const auto update = weakUpdate.lock();
        const QString name = *toSafeFileName(collection.name);
        const bool written = co_await cloud->downloadCollection(collection, account, folder, name);
        // Without a waypoint file there is nothing to write or record; a collection
        // without any time cannot be found up to date anyway.
        const std::optional<DateTime> remote = collection.remoteUpdatedAt();
        if (written && remote) {
            update->syncHistory.setAsDownloaded(name, *remote, DateTime::now());
            unrecorded = true;
        }
        if (unrecorded && toolkit::Scheduler::instance().now() - recorded >= kRecordInterval) {
            auto recording = update->syncHistory.toFile(folder, syncRecord);
            if (!co_await std::move(recording))
                throw unwrittenRecord(folder);
            recorded = toolkit::Scheduler::instance().now();
            unrecorded = false;
        }
        std::erase_if(update->toDownload, [&](const Collection& listed) { return listed.id == collection.id; });
        if (written)
            tally.done();
        else
            tally.missed(QStringLiteral("collection \"%1\" has no waypoint file").arg(collection.name));
    }
    for (const QString& name : deletions) {
        if (!run->goesOn())
            break;
        run->step(double(step++) / total);
        if (!removeVolumeFile(folder, name))
            throw toolkit::Error(QStringLiteral("Cannot delete %1 in %2").arg(name, folder));
        if (const auto update = weakUpdate.lock())
            update->toDelete.removeOne(name);
        tally.done();
    }
    // Also a cancelled run leaves a record of every file it wrote.
    if (const auto update = weakUpdate.lock(); update && unrecorded) {
        auto recording = update->syncHistory.toFile(folder, syncRecord);
        if (!co_await std::move(recording))
            throw unwrittenRecord(folder);
    }
    if (!run->goesOn())
        co_return;
    run->step(1.0);
    run->end();
}

}  // namespace quenmar
