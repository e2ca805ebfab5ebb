#include "updater/updaters/cloud_sync_updater.h"

#include "cloud/cloud.h"
#include "utils/log.h"

namespace quenmar {

CloudSyncUpdater::CloudSyncUpdater(Cloud& cloud) : Updater(cloud) {}

QCoro::Task<> CloudSyncUpdater::refresh() {
    log().emoji(marker::updaters, QStringLiteral("Updater for %1 refreshed").arg(tag()));
    co_return;
}

QCoro::Task<std::shared_ptr<Account>> CloudSyncUpdater::signedIn(const Device& device) {
    std::shared_ptr<Account> signedInAccount = co_await cloud->isLoggedIn(device);
    account = signedInAccount;
    co_return signedInAccount;
}

}  // namespace quenmar
