#include "updater/updaters/cloud_map_sync_update.h"

#include "cloud/download_manager.h"
#include "updater/updaters/map_sync.h"

namespace quenmar {

CloudMapSyncUpdate::CloudMapSyncUpdate(const MapSync& kind, std::vector<MapRecord> toDownload, QStringList toDelete)
    : toDownload(std::move(toDownload)), toDelete(std::move(toDelete)), kind_(kind) {}

QString CloudMapSyncUpdate::tag() const { return kind_.tag; }

QCoro::Task<> CloudMapSyncUpdate::cancel() {
    if (const std::shared_ptr<DownloadManager> running = downloader)
        co_await running->cancel();
    else
        cancelled_ = true;
    progress.setValue(std::nullopt);
}

QCoro::Task<> CloudMapSyncUpdate::stop() {
    // Started first: the run learns that it stops before the map in hand returns.
    auto stopping = SubscribedUpdate::cancel();
    co_await cancel();
    co_await std::move(stopping);
}

}  // namespace quenmar
