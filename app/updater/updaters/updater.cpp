#include "updater/updaters/updater.h"

#include <algorithm>
#include <cmath>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/refusal.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/status_report_queue.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/network.h"

namespace quenmar {

namespace {

constexpr toolkit::Duration kRefreshInterval = std::chrono::minutes(10);

// Sends value, then whatever the queue has waiting behind it, one at a time. Each
// report goes through the owner's cloud client, looked up again after every
// report: an owner that is gone ends the sending.
QCoro::Task<> sendQueued(std::weak_ptr<Updater> owner, std::shared_ptr<StatusReportQueue> queue,
                         const CloudStatus* status, QString deviceKey, StatusReportQueue::Value value) {
    for (std::optional<StatusReportQueue::Value> next = value; next; next = queue->next()) {
        std::optional<QCoro::Task<>> report;
        if (const auto updater = owner.lock(); updater && updater->cloud)
            report = updater->cloud->sendStatusUpdate(*status, deviceKey, *next);
        if (!report) {
            while (queue->next()) {
            }
            co_return;
        }
        try {
            co_await std::move(*report);
        } catch (...) {
            // A cloud out of reach is no fault of the program: one line, and the next
            // report tells the state anyway.
            const std::exception_ptr failure = std::current_exception();
            if (isUnreached(failure))
                log().emoji(marker::cloud, QStringLiteral("Status update (%1) not sent for %2: %3")
                                               .arg(status->value, deviceKey, toolkit::describeError(failure).text));
            else
                toolkit::reportError(failure);
        }
    }
}

// Logs error when it is a refusal; false for any other error.
bool loggedRefusal(const QString& what, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const toolkit::Refusal& refusal) {
        logUpdaters(QStringLiteral("%1 refused: %2").arg(what, QString::fromUtf8(refusal.what())));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

Updater::Updater()
    : refreshTimer_(toolkit::Scheduler::instance().periodic(kRefreshInterval, [this] {
          // The refresh keeps its updater until it ends; one that nobody holds refreshes for nobody.
          if (const auto self = weak_from_this().lock())
              toolkit::spawn(self, self->refreshAgain());
      })) {}

Updater::Updater(Cloud& cloud) : Updater() { this->cloud = cloud; }

QCoro::Task<> Updater::update(std::shared_ptr<Device> device) {
    std::shared_ptr<DeviceUpdate> running = attached(*device);
    if (!running)
        missingUpdate(*device);
    if (!deviceManager)
        throw toolkit::Error(QStringLiteral("Updater %1 is not registered with the device manager").arg(tag()));
    if (running->isRunning())
        co_return;
    deviceManager->registerUpdate(running, *device);
    running->startReportRun();
    // Held weakly: the update keeps its run's end, which must not keep the update, a
    // gone updater or the device alive. The registration is keyed by the volume, so
    // it is closed also when the device has gone meanwhile.
    const int run = running->beginRun(
        [owner = weak_from_this(), weakRunning = std::weak_ptr<DeviceUpdate>(running), root = device->rootPath] {
            const auto updater = owner.lock();
            const auto update = weakRunning.lock();
            if (updater && update && updater->deviceManager)
                updater->deviceManager->unregisterUpdate(update, root);
        });
    // Shown as running from here on: the answer of a slow server may take seconds.
    running->progress.setValue(0.0);
    std::function<void()> done = [weakRunning = std::weak_ptr<DeviceUpdate>(running), run] {
        if (const auto update = weakRunning.lock())
            update->endRun(run);
    };
    // Named first: GCC 12 destroys some temporaries of a co_await expression
    // twice, which here dropped the device's last reference early.
    auto running_update = toolkit::endingOf(runUpdate(device, std::move(done)));
    const std::exception_ptr failure = (co_await std::move(running_update)).failure;
    // A run that fails before its work goes on by itself ends here; the error still
    // goes on to the caller.
    if (failure) {
        running->endRun(run);
        if (!loggedRefusal(QStringLiteral("Update of ") + tag(), failure))
            std::rethrow_exception(failure);
    }
}

void Updater::startAnalysis(const std::shared_ptr<Updater>& updater, std::shared_ptr<Device> device) {
    toolkit::spawn(updater, updater->analysed(std::move(device)));
}

QCoro::Task<> Updater::analysed(std::shared_ptr<Device> device) {
    const QString root = device->rootPath;
    const QString what = QStringLiteral("Analysis of ") + tag();
    auto analysing = toolkit::endingOf(analyse(device));
    const std::exception_ptr failure = (co_await std::move(analysing)).failure;
    const auto waiting = analysisRetries_.find(root);
    if (!failure) {
        if (waiting != analysisRetries_.end())
            waiting->second.succeeded();
        co_return;
    }
    // Those of volumes that no longer wait go: one entry per volume that waits.
    std::erase_if(analysisRetries_,
                  [&root](const auto& entry) { return entry.first != root && !entry.second.isWaiting(); });
    const auto again = [owner = weak_from_this(), weakDevice = std::weak_ptr<Device>(device)] {
        const auto updater = owner.lock();
        const auto present = weakDevice.lock();
        if (updater && present && (!updater->deviceManager || updater->isListed(*present)))
            startAnalysis(updater, present);
    };
    if (analysisRetries_[root].retry(marker::updaters, QStringLiteral("%1 for %2").arg(what, device->type.name),
                                     failure, again))
        co_return;
    if (!loggedRefusal(what, failure))
        std::rethrow_exception(failure);
}

QCoro::Task<> Updater::refusalsLogged(QString what, QCoro::Task<> work) {
    auto working = toolkit::endingOf(std::move(work));
    const std::exception_ptr failure = (co_await std::move(working)).failure;
    if (failure && !loggedRefusal(what, failure))
        std::rethrow_exception(failure);
}

void Updater::sendStatusUpdate(const CloudStatus& status, const DeviceUpdate& update, const Device& device) {
    if (!cloud)
        toolkit::runGuarded([this] { cloud = Injector::get<Cloud>(); });
    if (!cloud || !device.deviceKey)
        return;
    std::optional<int> value;
    if (const auto progress = update.progress.value())
        value = static_cast<int>(std::lround(*progress * 100.0));  // halves away from zero
    std::weak_ptr<Updater> owner = weak_from_this();
    if (owner.expired()) {
        toolkit::runGuarded(
            [this] { throw toolkit::Error(QStringLiteral("Updater %1 is not held by a shared pointer").arg(tag())); });
        return;
    }
    const auto queue = update.statusReports(status);
    if (queue->offer(value))
        toolkit::spawn(sendQueued(std::move(owner), queue, &status, *device.deviceKey, value));
}

std::shared_ptr<DeviceUpdate> Updater::attached(const Device& device) const { return device.getUpdate(*this); }

bool Updater::isListed(const Device& device) const {
    if (!deviceManager)
        return false;
    const auto& listed = *deviceManager->devices.value();
    return std::ranges::any_of(listed, [&device](const auto& known) { return known.get() == &device; });
}

bool Updater::attach(Device& device, std::shared_ptr<DeviceUpdate> update) const {
    if (attached(device))
        return false;
    device.setUpdate(std::move(update));
    return true;
}

void Updater::logRefreshed() const { logUpdaters(QStringLiteral("Updater for %1 refreshed").arg(tag())); }

void Updater::logStart(const Device& device) const {
    logUpdaters(QStringLiteral("Updating %1 for %2").arg(tag(), device.type.name));
}

void Updater::missingUpdate(const Device& device) const {
    throw toolkit::Error(QStringLiteral("No %1 update attached to %2").arg(tag(), device.rootPath));
}

QCoro::Task<bool> Updater::refreshRemote() {
    auto refreshing = toolkit::endingOf(refresh());
    const std::exception_ptr failure = (co_await std::move(refreshing)).failure;
    if (!failure) {
        refreshRetry_.succeeded();
        co_return true;
    }
    const auto again = [owner = weak_from_this()] {
        if (const auto self = owner.lock())
            toolkit::spawn(self, self->refreshAgain());
    };
    if (refreshRetry_.retry(marker::updaters, QStringLiteral("Refresh of ") + tag(), failure, again))
        co_return false;
    std::rethrow_exception(failure);
}

QCoro::Task<> Updater::refreshAgain() {
    bool refreshed = false;
    try {
        auto refreshing = refreshRemote();
        refreshed = co_await std::move(refreshing);
    } catch (...) {
        log().emoji(marker::updaters, QStringLiteral("Failed refreshing %1 (%2)")
                                          .arg(tag(), toolkit::describeError(std::current_exception()).text));
        co_return;
    }
    if (refreshed)
        analyseUnjudged();
}

void Updater::analyseUnjudged() {
    if (!deviceManager)
        return;
    const auto self = shared_from_this();
    for (const auto& device : *deviceManager->devices.value()) {
        if (!attached(*device))
            startAnalysis(self, device);
    }
}

}  // namespace quenmar
