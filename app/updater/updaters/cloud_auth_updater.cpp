#include "updater/updaters/cloud_auth_updater.h"

#include <QUrl>

#include "cloud/cloud.h"
#include "toolkit/platform.h"
#include "toolkit/scheduler.h"
#include "updater/devices/device.h"
#include "updater/updaters/cloud_auth_update.h"
#include "utils/log.h"

namespace quenmar {

namespace {

// Time for the user to see the browser come up before the pairing goes on.
constexpr toolkit::Duration kBrowserWait = std::chrono::seconds(3);

QCoro::Task<> openPairingPage(QString address) {
    toolkit::Platform::current().openUrl(QUrl(address));  // whether a browser came up is not known anyway
    co_await toolkit::Scheduler::instance().delay(kBrowserWait);
}

}  // namespace

CloudAuthUpdater::CloudAuthUpdater(Cloud& cloud) : Updater(cloud) {}

QString CloudAuthUpdater::tag() const { return CloudAuthUpdate::authTag; }

QCoro::Task<> CloudAuthUpdater::refresh() {
    logRefreshed();
    co_return;
}

QCoro::Task<> CloudAuthUpdater::analyse(std::shared_ptr<Device> device) {
    if (device->getUpdate(*this))
        co_return;
    auto signingIn = cloud->attemptLogin(device);
    Cloud::LoginOutcome outcome = co_await std::move(signingIn);
    // Whether the device is paired is not known yet: no update, so the panel keeps
    // waiting, and the analysis is tried again like any other that could not reach
    // its server. Pairing is offered only when the cloud answered.
    if (outcome.unreached)
        std::rethrow_exception(outcome.unreached);
    std::shared_ptr<Account> account = std::move(outcome.account);
    // Passes that overlap a sign-in each sign in; the last one's account stays. An
    // update attached meanwhile keeps its pairing state: a pairing may be under way on
    // it, and its outcome must reach the update the panel shows.
    auto update = attachedUpdate<CloudAuthUpdate>(*device);
    if (update) {
        update->account.setValue(std::move(account));
    } else {
        update = std::make_shared<CloudAuthUpdate>(std::move(account));
        device->setUpdate(update);
    }
    sendStatusUpdate(CloudStatus::loggedIn, *update, *device);
}

QCoro::Task<> CloudAuthUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<CloudAuthUpdate>(*device);
    update->pairState.setValue(CloudPairState::pairing);
    const bool paired = co_await cloud->pair(device, openPairingPage);
    done();
    if (!paired) {
        update->pairState.setValue(CloudPairState::pairFailed);
        co_return;
    }
    std::shared_ptr<Account> account = co_await cloud->login(device);
    // Without an account the pairing did not take (the page was not completed):
    // the panel offers it again, and the account signed in before stays.
    if (!account) {
        update->pairState.setValue(CloudPairState::pairFailed);
        co_return;
    }
    update->account.setValue(std::move(account));
    update->pairState.setValue(CloudPairState::pairFinished);
    sendStatusUpdate(CloudStatus::paired, *update, *device);
}

}  // namespace quenmar
