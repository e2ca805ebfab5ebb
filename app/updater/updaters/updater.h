#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "toolkit/scheduler.h"

namespace quenmar {

class Device;
class DeviceManager;

// Base of the device updaters: one per kind of content. It fetches the remote state
// (refresh, also every 10 minutes), attaches an update object to each device
// (analyse) and performs it (runUpdate).
class Updater {
public:
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;
    virtual ~Updater() = default;

    // Shared by the updater and its update objects; keys a device's updates.
    virtual QString tag() const = 0;
    // Fetches the remote state that analyse needs.
    virtual QCoro::Task<> refresh() = 0;
    // Attaches this updater's update object to the device, unless it has one.
    virtual QCoro::Task<> analyse(std::shared_ptr<Device> device) = 0;
    // Performs the device's update; done ends its registration as running.
    virtual QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) = 0;

    // Set when the device manager registers the updater.
    DeviceManager* deviceManager = nullptr;

protected:
    // Starts the periodic refresh; its first tick comes one interval from now.
    Updater();

private:
    QCoro::Task<> periodicRefresh();

    toolkit::Timer refreshTimer_;
};

}  // namespace quenmar
