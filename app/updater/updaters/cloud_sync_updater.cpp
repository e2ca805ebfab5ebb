/*
 * Holds the steps every cloud updater shares. An analysis opens through openAnalysis: it skips a
 * device that already holds this update, waits in signedIn for this plug's sign-in, and resolves
 * the content folder, raising when the volume refuses it. waiting_ keeps one wait per volume path.
 * startRun runs an update's work inside an UpdateRun, and logFailure turns any exception of that
 * work into the run's failure.
 */
#include "updater/updaters/cloud_sync_updater.h"

#include <QDir>
#include <QScopeGuard>
#include <algorithm>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/subscribed_update.h"
#include "updater/updaters/update_run.h"
#include "utils/log.h"
#include "utils/volume_writer.h"

namespace quenmar {

CloudSyncUpdater::CloudSyncUpdater(Cloud& cloud) : Updater(cloud) {}

QCoro::Task<> CloudSyncUpdater::refresh() {
    logRefreshed();
    co_return;
}

QCoro::Task<QStringList> CloudSyncUpdater::filesEndingIn(QString root, QString folder, QString suffix) {
    // The listing runs in the volume's queue, off the event loop. Each name is lower-cased but
    // suffix is not, so suffix must be given in lower case: "MAP.KMF" matches ".kmf", while ".KMF"
    // matches nothing.
    auto listing = toolkit::awaitDeviceWork(root, [folder = std::move(folder), suffix = std::move(suffix)] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
        names.removeIf([&suffix](const QString& name) { return !name.toLower().endsWith(suffix); });
        return names;
    });
    co_return co_await std::move(listing);
}

QCoro::Task<std::shared_ptr<Account>> CloudSyncUpdater::signedIn(const std::shared_ptr<Device>& device) {
    const QString path = device->rootPath;
    // Only the sign-in of this plug counts: the account's choices may have changed
    // since an earlier one.
    std::shared_ptr<Account> signedInAccount = cloud->isLoggedInSync(*device, true);
    if (!signedInAccount) {
        // operator[] adds an empty entry for a new path. An empty weak_ptr locks to null, which
        // never equals device, so the first analysis goes on to wait.
        std::weak_ptr<const Device>& waiter = waiting_[path];
        if (waiter.lock() == device)
            co_return std::shared_ptr<Account>();  // the waiting analysis goes on for this pass too
        waiter = device;
        const std::weak_ptr<const Device> waiting = device;
        // listed records whether the device was ever in the list. A device never listed keeps
        // waiting, but one that was listed and then left stops the wait. For example, checks that
        // find it absent, present, then absent return true, true, false.
        const auto stillWanted = [this, waiting, listed = isListed(*device)]() mutable {
            const auto present = waiting.lock();
            if (!present)
                return false;
            const bool now = isListed(*present);
            // Left the list: the volume is gone, or another device object stands for it.
            if (listed && !now)
                return false;
            listed = listed || now;
            return true;
        };
        // Erases the entry only while it still holds this same device (neither owner precedes the
        // other), so a wait that has replaced it is kept. The guard runs on every way out,
        // including a throw.
        const auto stopWaiting = qScopeGuard([this, path, waiting] {
            const auto found = waiting_.find(path);
            if (found != waiting_.end() && !found->second.owner_before(waiting) && !waiting.owner_before(found->second))
                waiting_.erase(found);
        });
        signedInAccount = co_await cloud->isLoggedIn(*device, stillWanted, true);
        if (!signedInAccount)
            co_return std::shared_ptr<Account>();
    }
    // Set only when an account came, so a pass that ends without one keeps the previous value.
    account = signedInAccount;
    co_return signedInAccount;
}

QCoro::Task<std::optional<CloudSyncUpdater::Opening>> CloudSyncUpdater::openAnalysis(std::shared_ptr<Device> device,
                                                                                     QString folder) {
    if (device->getUpdate(*this))
        co_return std::nullopt;
    std::shared_ptr<Account> signedInAccount = co_await signedIn(device);
    if (!signedInAccount)
        co_return std::nullopt;
    co_return Opening{std::move(signedInAccount), usableFolder(device->rootPath, folder)};
}

QString CloudSyncUpdater::usableFolder(const QString& root, const QString& folder) {
    const std::optional<QString> resolved = volumeFolder(root, folder);
    if (!resolved)
        throw toolkit::Error(QStringLiteral("Cannot use the folder %1 on %2").arg(folder, root));
    return *resolved;
}

void CloudSyncUpdater::startRun(const std::shared_ptr<Device>& device, const std::shared_ptr<SubscribedUpdate>& update,
                                const CloudStatus& status, std::function<void()> done, const Work& work) {
    auto run = std::make_shared<UpdateRun>(shared_from_this(), status, update, device, std::move(done));
    UpdateRun::start(run, logFailure(run, work(run)));
}

QCoro::Task<> CloudSyncUpdater::logFailure(std::shared_ptr<UpdateRun> run, QCoro::Task<> work) {
    // endingOf hands back the work's exception as failure instead of throwing it, so the error
    // reaches the run rather than the caller.
    auto working = toolkit::endingOf(std::move(work));
    const std::exception_ptr failure = (co_await std::move(working)).failure;
    if (failure)
        run->fail(toolkit::describeError(failure).text);
}

}  // namespace quenmar
