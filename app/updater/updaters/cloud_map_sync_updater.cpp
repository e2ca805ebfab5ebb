#include "updater/updaters/cloud_map_sync_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "cloud/cloud.h"
#include "cloud/download_manager.h"
#include "toolkit/error.h"
#include "updater/devices/device.h"
#include "updater/updaters/cloud_map_sync_update.h"
#include "updater/updaters/map_sync.h"
#include "updater/updaters/update_run.h"
#include "utils/file_name.h"
#include "utils/held_files.h"
#include "utils/log.h"
#include "utils/staged_name.h"
#include "utils/staged_sweep.h"
#include "utils/volume_writer.h"
#include "utils/web_address.h"

namespace quenmar {

namespace {

// The catalogue entries that may name a file; the others are logged and dropped.
std::vector<MapRecord> nameableMaps(std::vector<MapRecord> maps) {
    std::erase_if(maps, [](const MapRecord& map) {
        // The key too: ".." with a suffix would be a name, not the map's.
        if (isSafeFileName(map.key) && isSafeFileName(map.filename()))
            return false;
        logUpdaters(QStringLiteral("Skipped the map \"%1\": its key is no file name").arg(map.key));
        return true;
    });
    return maps;
}

bool isDownloadable(const MapRecord& map) {
    if (isAcceptedWebAddress(map.url))
        return true;
    logUpdaters(QStringLiteral("Skipped the map \"%1\": its address is no secure web address").arg(map.key));
    return false;
}

// Judged by the length alone: map files are large, and the downloader verifies.
bool isPresent(const QString& folder, const MapRecord& map) {
    const QFileInfo local(QDir(folder).filePath(map.filename()));
    // A catalogue entry without a size never counts as present, and a link counts as absent, so
    // both are downloaded.
    return map.size && local.isFile() && !local.isSymLink() && local.size() == *map.size;
}

}  // namespace

// kind_ is kept by reference, so the MapSync must outlive the updater.
CloudMapSyncUpdater::CloudMapSyncUpdater(Cloud& cloud, const MapSync& kind) : CloudSyncUpdater(cloud), kind_(kind) {}

QString CloudMapSyncUpdater::tag() const { return kind_.tag; }

QString CloudMapSyncUpdater::_mapsPath(const QString& filename) const {
    // An empty name gives the folder itself; "a.map" gives the folder, a slash and "a.map".
    return filename.isEmpty() ? kind_.folder : kind_.folder + QLatin1Char('/') + filename;
}

QCoro::Task<> CloudMapSyncUpdater::analyse(std::shared_ptr<Device> device) {
    auto opening = openAnalysis(device, _mapsPath());
    const std::optional<Opening> opened = co_await std::move(opening);
    if (!opened)
        co_return;
    const std::shared_ptr<Account> signedInAccount = opened->account;
    const QString folder = opened->folder;
    auto listing = filesEndingIn(device->rootPath, folder, kind_.suffix);
    QStringList local = co_await std::move(listing);

    auto reading = kind_.catalogue(*cloud, signedInAccount);
    const std::vector<MapRecord> maps = nameableMaps(co_await std::move(reading));
    std::vector<MapRecord> toDownload;
    QStringList selected;
    for (const MapRecord& map : maps) {
        // Every nameable map is selected, downloadable or not, so its local file is never put up
        // for deletion.
        selected.append(map.filename());
        // One that may not be downloaded still counts: the device does not hold it.
        if (!isPresent(folder, map))
            toDownload.push_back(map);
    }
    // What remains is toDelete: local {a, b, c} with b selected leaves {a, c}.
    local.removeIf([&selected](const QString& name) { return selected.contains(name); });

    const auto update = std::make_shared<CloudMapSyncUpdate>(kind_, std::move(toDownload), local);
    // When attach refuses, neither the log nor the sweep runs.
    if (!attach(*device, update))
        co_return;
    logUpdaters(QStringLiteral("Found %1 maps to download and %2 local maps to delete")
                    .arg(update->toDownload.size())
                    .arg(update->toDelete.size()));
    // Staged downloads of selected maps are passed as resumed, so the sweep spares them for a
    // later run.
    auto sweeping = sweepStagedFiles(
        device->rootPath, {.folder = _mapsPath(), .downloadSuffix = kind_.suffix, .resumed = std::move(selected)});
    co_await std::move(sweeping);
}

QCoro::Task<> CloudMapSyncUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<CloudMapSyncUpdate>(*device);
    auto run = std::make_shared<UpdateRun>(shared_from_this(), kind_.status, update, device, std::move(done));
    co_await UpdateRun::awaited(run, sync(run, device, update));
}

QCoro::Task<> CloudMapSyncUpdater::sync(std::shared_ptr<UpdateRun> run, std::shared_ptr<Device> device,
                                        std::shared_ptr<CloudMapSyncUpdate> update) {
    QStringList finished;
    // The tally counts every listed map, including those later skipped as missed.
    RunTally& tally = run->count(update->toDownload.size(), QStringLiteral("maps"), QStringLiteral("downloaded"));
    const QString ejected = QStringLiteral("the device is being ejected");
    update->takeCancel();  // one pressed before this run is not for it
    for (std::size_t i = 0; i < update->toDownload.size(); ++i) {
        if (!run->goesOn()) {
            tally.stopped(ejected);
            break;
        }
        const double count = double(update->toDownload.size());
        // Progress before map i: the third of four maps (i = 2) shows 0.5.
        update->progress.setValue(double(i) / count);
        const MapRecord map = update->toDownload[i];
        if (!isDownloadable(map)) {
            tally.missed(QStringLiteral("the address of %1 is no secure web address").arg(map.filename()));
            continue;
        }
        // The downloader writes in place to resume, so the staged file takes the
        // map's name only once it is whole (both checked, logged when refused).
        const std::optional<QString> target = volumeTarget(device->rootPath, _mapsPath(map.filename()));
        // An empty optional means the volume refused the path; staged is resolved only when target
        // was accepted.
        const std::optional<QString> staged =
            target ? volumeTarget(device->rootPath, _mapsPath(downloadStagedName(map.filename()))) : std::nullopt;
        if (!staged) {
            tally.missed(QStringLiteral("the volume refuses %1").arg(map.filename()));
            continue;
        }
        // Held from before the download looks at it until it has its name, so that no
        // sweep takes it meanwhile; a sweep that looks through the folder now goes first.
        auto released = fileReleased(*staged);
        co_await std::move(released);
        const FileHold held(device->rootPath, *staged);
        // A hold that is not granted is treated like an eject and ends the loop.
        if (!held.granted()) {
            tally.stopped(ejected);
            break;
        }
        if (update->takeCancel()) {
            tally.missed(QStringLiteral("%1 cancelled").arg(map.filename()));
            continue;
        }
        const auto downloader = std::make_shared<DownloadManager>(QUrl(map.url), device->rootPath, *staged);
        // Published on the update so that its cancel() stops this download.
        update->downloader = downloader;
        // Progress within map i: with i = 1 of 4 and 50 of 100 bytes held, it is (1 + 0.5) / 4 =
        // 0.375; an unknown total leaves it unchanged.
        auto downloading = downloader->download([run, i, count](qint64 held, qint64 total) {
            if (total > 0)
                run->step((double(i) + double(held) / double(total)) / count);
        });
        const bool downloaded = co_await std::move(downloading);
        // Cleared so that a cancel before the next map sets the flag instead.
        update->downloader.reset();
        if (!downloaded) {
            tally.missed(downloader->failure().value_or(QStringLiteral("%1 not downloaded").arg(map.filename())));
            continue;
        }
        auto placing = placeStagedFile(device->rootPath, *staged, *target);
        if (!co_await std::move(placing)) {
            tally.missed(QStringLiteral("%1 could not take its name").arg(map.filename()));
            continue;
        }
        finished.append(map.key);
        tally.done();
    }
    // A volume on its way out is left as it is.
    if (run->goesOn()) {
        for (const QString& name : std::as_const(update->toDelete)) {
            if (!removeVolumeFile(device->rootPath, _mapsPath(name)))
                throw toolkit::Error(QStringLiteral("Cannot delete %1 on %2").arg(_mapsPath(name), device->rootPath));
        }
        update->toDelete.clear();
    }
    // Only maps that were downloaded and named leave the list; missed ones stay for the next run.
    std::erase_if(update->toDownload, [&finished](const MapRecord& map) { return finished.contains(map.key); });
    run->end();
}

}  // namespace quenmar
