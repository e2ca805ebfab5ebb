#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/completer.h"
#include "toolkit/scheduler.h"
#include "toolkit/value_notifier.h"

namespace quenmar {

class Device;
class DeviceDetector;
class DeviceUpdate;
class TavriInfoInterface;
class Updater;

// The engine's hub: the identified devices, the detectors and updaters, and the
// updates running on each device. Turns volume lists into devices and starts
// every updater's analysis of every device.
class DeviceManager {
public:
    // Each pass stores a new list object, so its listeners hear of every pass.
    using DeviceList = std::shared_ptr<const std::vector<std::shared_ptr<Device>>>;

    DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    toolkit::ValueNotifier<DeviceList> devices;
    // Asked in this order.
    std::vector<std::shared_ptr<DeviceDetector>> detectors;
    // Analyses run in this order.
    std::vector<std::shared_ptr<Updater>> updaters;
    // The restore writes a fresh device info file through it.
    std::shared_ptr<TavriInfoInterface> tavriInfo;

    // One identification pass over drives (the listed volumes when absent), then
    // the analyses; with repeat above 0 another pass follows 2 seconds later, over
    // the volumes listed then (drives again when there is no listing hook).
    void refresh(std::optional<QStringList> drives = std::nullopt, int repeat = 0);
    // Refreshes every updater's remote state, then identifies the volumes. A failed
    // refresh ends it with that error, after the identification, unless its server
    // could not be reached: the updater tries that one again by itself.
    QCoro::Task<> init();

    void registerUpdater(std::shared_ptr<Updater> updater);
    // Lists the update as running on the device, once however often it is registered.
    void registerUpdate(std::shared_ptr<DeviceUpdate> update, const Device& device);
    void unregisterUpdate(const std::shared_ptr<DeviceUpdate>& update, const Device& device);
    // The same for the device at rootPath, which may have gone meanwhile.
    void unregisterUpdate(const std::shared_ptr<DeviceUpdate>& update, const QString& rootPath);
    bool updatesInProgress(const Device& device) const;
    // Cancels the running updates of every device but the one at besides (an eject
    // ends that one's itself); completes with the first cancellation to finish.
    QCoro::Task<> cancellAllUpdates(QString besides = {});

    // Unmounts and ejects the device's volume. From the call on no run opens a file
    // there (its holds are refused) and the device's running updates stop as a whole;
    // the unmount waits until every run on the volume has ended and let its files go,
    // naming in the log every 10 s what it still waits for. False without a device or
    // an unmount hook. The hook's unmount runs off the loop; a refusal is logged and
    // leaves the device as it is.
    QCoro::Task<bool> unmount(std::shared_ptr<Device> device);
    // Whether list (absent counts as changed) holds other devices than the
    // current list, in any order.
    bool isChanged(const DeviceList& list) const;
    // The mounted removable volumes; empty without a hook.
    QStringList drives() const;

    // Unmounts and ejects the volume at path; waits for the device.
    using UnmountHook = std::function<QCoro::Task<bool>(const QString& path)>;

    // The first hook starts the 10-minute refresh.
    void setOnGetDrives(std::function<QStringList()> hook);
    void setOnUnmount(UnmountHook hook);

private:
    std::shared_ptr<Device> identify(const QString& drive) const;
    std::vector<std::shared_ptr<DeviceUpdate>>* runningUpdatesOf(const QString& rootPath);
    bool updatesInProgress(const QString& rootPath) const;
    // The tags of the updates running on the volume at root, for the log.
    QString runsOn(const QString& root) const;
    // Completes once no update runs on the volume at root and no file on it is held.
    QCoro::Task<> leftBy(QString root);

    // Keyed by the device's root path, in the order the devices first got an entry.
    std::vector<std::pair<QString, std::vector<std::shared_ptr<DeviceUpdate>>>> runningUpdates_;
    std::function<QStringList()> onGetDrives_;
    UnmountHook onUnmount_;
    toolkit::Timer timer_;
    std::vector<toolkit::Timer> repeats_;
    // Ejects waiting for runs to end; told of every run that ends.
    std::vector<toolkit::Completer<bool>> runEnds_;
};

}  // namespace quenmar
