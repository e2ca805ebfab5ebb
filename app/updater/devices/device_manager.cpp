#include "updater/devices/device_manager.h"

#include <algorithm>

#include "toolkit/completer.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"
#include "utils/device_detector.h"
#include "utils/held_files.h"
#include "utils/log.h"

namespace quenmar {

namespace {

using namespace std::chrono_literals;

constexpr toolkit::Duration kRepeatGap = 2s;
constexpr toolkit::Duration kRefreshInterval = 10min;
// How often an eject that waits says what for.
constexpr toolkit::Duration kEjectReminder = 10s;

// Hands the outcome of one cancellation to the completer; only the first counts.
QCoro::Task<> cancelInto(std::shared_ptr<DeviceUpdate> update, toolkit::Completer<std::exception_ptr> first) {
    auto cancelling = toolkit::endingOf(update->cancel());
    first.complete((co_await std::move(cancelling)).failure);
}

// Why an unmount failed, as far as this program can tell: it waited until no file
// of its own was open there, and opened none since.
QString refusalReason(bool mounted) {
    if (!mounted)
        return QStringLiteral("it is no longer mounted");
    return QStringLiteral("the system refused to unmount it, with no file of this program open on it");
}

void logIdentificationError(const std::exception_ptr& error) {
    log().emoji(marker::devices,
                QStringLiteral("Error while identifying devices: ") + toolkit::describeError(error).text);
}

}  // namespace

DeviceManager::DeviceManager() : devices(std::make_shared<const std::vector<std::shared_ptr<Device>>>()) {}

void DeviceManager::refresh(std::optional<QStringList> drives, int repeat) {
    try {
        const QStringList volumes = drives ? *drives : this->drives();
        const auto& current = *devices.value();
        auto next = std::make_shared<std::vector<std::shared_ptr<Device>>>();
        for (const QString& path : volumes) {
            const auto known = std::find_if(current.begin(), current.end(),
                                            [&](const auto& device) { return device->rootPath == path; });
            auto device = known != current.end() ? *known : identify(path);
            if (device)
                next->push_back(std::move(device));
        }
        devices.setValue(std::move(next));
    } catch (...) {
        logIdentificationError(std::current_exception());
    }

    const DeviceList stored = devices.value();
    for (const auto& updater : updaters) {
        for (const auto& device : *stored)
            Updater::startAnalysis(updater, device);
    }

    if (repeat > 0) {
        std::erase_if(repeats_, [](const toolkit::Timer& timer) { return !timer.isActive(); });
        // A later pass lists the volumes anew: a volume plugged in meanwhile has
        // its own chain of passes, and this one must not drop it again.
        repeats_.push_back(toolkit::Scheduler::instance().singleShot(
            kRepeatGap, [this, drives, repeat] { refresh(onGetDrives_ ? std::nullopt : drives, repeat - 1); }));
    } else {
        log().emoji(marker::devices, QStringLiteral("Found %1 devices").arg(stored->size()));
    }
}

std::shared_ptr<Device> DeviceManager::identify(const QString& drive) const {
    // One damaged volume must not keep the others from being identified; it is
    // tried again on the next pass.
    try {
        return Device::fromDrive(drive, detectors);
    } catch (...) {
        logIdentificationError(std::current_exception());
        return nullptr;
    }
}

QCoro::Task<> DeviceManager::init() {
    std::exception_ptr firstFailure;
    auto refreshOne = [&firstFailure](std::shared_ptr<Updater> updater) -> QCoro::Task<> {
        try {
            // A server that could not be reached is asked again by the updater itself.
            co_await updater->refreshRemote();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    };
    std::vector<QCoro::Task<>> running;
    running.reserve(updaters.size());
    for (const auto& updater : updaters)
        running.push_back(refreshOne(updater));
    for (auto& task : running)
        co_await std::move(task);
    // The volumes plugged in at start are identified whatever the servers
    // answered; the failure still goes on to the error zone afterwards.
    refresh();
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void DeviceManager::registerUpdater(std::shared_ptr<Updater> updater) {
    updater->deviceManager = this;
    updaters.push_back(std::move(updater));
}

std::vector<std::shared_ptr<DeviceUpdate>>* DeviceManager::runningUpdatesOf(const QString& rootPath) {
    for (auto& [path, list] : runningUpdates_) {
        if (path == rootPath)
            return &list;
    }
    return nullptr;
}

void DeviceManager::registerUpdate(std::shared_ptr<DeviceUpdate> update, const Device& device) {
    auto* list = runningUpdatesOf(device.rootPath);
    if (!list)
        list = &runningUpdates_.emplace_back(device.rootPath, std::vector<std::shared_ptr<DeviceUpdate>>{}).second;
    // Listed once: one unregistration then ends what one run registered.
    if (std::find(list->begin(), list->end(), update) == list->end())
        list->push_back(std::move(update));
}

void DeviceManager::unregisterUpdate(const std::shared_ptr<DeviceUpdate>& update, const Device& device) {
    unregisterUpdate(update, device.rootPath);
}

void DeviceManager::unregisterUpdate(const std::shared_ptr<DeviceUpdate>& update, const QString& rootPath) {
    auto* list = runningUpdatesOf(rootPath);
    if (!list)
        return;
    const auto found = std::find(list->begin(), list->end(), update);
    if (found == list->end())
        return;
    list->erase(found);
    for (auto& waiter : std::exchange(runEnds_, {}))
        waiter.complete(true);
}

bool DeviceManager::updatesInProgress(const Device& device) const { return updatesInProgress(device.rootPath); }

bool DeviceManager::updatesInProgress(const QString& rootPath) const {
    return std::any_of(runningUpdates_.begin(), runningUpdates_.end(),
                       [&](const auto& entry) { return entry.first == rootPath && !entry.second.empty(); });
}

QCoro::Task<> DeviceManager::cancellAllUpdates(QString besides) {
    std::vector<std::shared_ptr<DeviceUpdate>> collected;
    for (const auto& entry : runningUpdates_) {
        if (entry.first != besides)
            collected.insert(collected.end(), entry.second.begin(), entry.second.end());
    }
    if (collected.empty())
        co_return;
    toolkit::Completer<std::exception_ptr> first;
    for (const auto& update : collected)
        toolkit::spawn(cancelInto(update, first));
    if (const std::exception_ptr error = co_await first)
        std::rethrow_exception(error);
}

QCoro::Task<bool> DeviceManager::unmount(std::shared_ptr<Device> device) {
    if (!device || !onUnmount_)
        co_return false;
    const QString root = device->rootPath;
    // Nothing new starts on it, and what runs there ends as a whole: a run going on
    // to its next item would race the unmount.
    const VolumeEjection ejecting(root);
    if (const auto* running = runningUpdatesOf(root)) {
        for (const auto& update : std::vector<std::shared_ptr<DeviceUpdate>>(*running))
            toolkit::spawn(update->stop());
    }
    auto leaving = leftBy(root);
    co_await std::move(leaving);
    // The frame keeps the hook that runs, whatever replaces it meanwhile.
    const UnmountHook hook = onUnmount_;
    auto unmounting = hook(root);
    if (co_await std::move(unmounting))
        co_return true;
    const bool mounted = !onGetDrives_ || drives().contains(root);
    log().emoji(marker::devices, QStringLiteral("Could not eject %1: %2").arg(root, refusalReason(mounted)));
    co_return false;
}

QString DeviceManager::runsOn(const QString& root) const {
    QStringList runs;
    for (const auto& [path, running] : runningUpdates_) {
        if (path == root) {
            for (const auto& update : running)
                runs.append(update->tag());
        }
    }
    return runs.join(QStringLiteral(", "));
}

QCoro::Task<> DeviceManager::leftBy(QString root) {
    const toolkit::Timer reminder = toolkit::Scheduler::instance().periodic(kEjectReminder, [this, root] {
        QStringList awaited;
        if (const QString runs = runsOn(root); !runs.isEmpty())
            awaited.append(QStringLiteral("the updates %1").arg(runs));
        awaited += heldFiles(root);
        log().emoji(marker::devices,
                    QStringLiteral("Ejecting %1 still waits for %2").arg(root, awaited.join(QStringLiteral(", "))));
    });
    if (updatesInProgress(root))
        log().emoji(marker::devices, QStringLiteral("Ejecting %1 once its updates %2 ended").arg(root, runsOn(root)));
    while (updatesInProgress(root)) {
        toolkit::Completer<bool> ended;
        runEnds_.push_back(ended);
        co_await ended;
    }
    // The system refuses to unmount a volume with an open file: a stopped run may
    // still be flushing one.
    if (const QStringList open = heldFiles(root); !open.isEmpty()) {
        log().emoji(marker::devices,
                    QStringLiteral("Ejecting %1 once %2 closed").arg(root, open.join(QStringLiteral(", "))));
        auto released = filesReleased(root);
        co_await std::move(released);
    }
}

bool DeviceManager::isChanged(const DeviceList& list) const {
    if (!list)
        return true;
    const auto& current = *devices.value();
    if (list->size() != current.size())
        return true;
    return std::any_of(list->begin(), list->end(), [&](const auto& device) {
        return std::none_of(current.begin(), current.end(), [&](const auto& known) { return *known == *device; });
    });
}

QStringList DeviceManager::drives() const { return onGetDrives_ ? onGetDrives_() : QStringList(); }

void DeviceManager::setOnGetDrives(std::function<QStringList()> hook) {
    onGetDrives_ = std::move(hook);
    if (timer_.isActive())
        return;
    timer_ = toolkit::Scheduler::instance().periodic(kRefreshInterval, [this] {
        log().emoji(marker::devices, QStringLiteral("Refreshing device manager ..."));
        refresh();
    });
}

void DeviceManager::setOnUnmount(UnmountHook hook) { onUnmount_ = std::move(hook); }

}  // namespace quenmar
