#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "toolkit/value_notifier.h"

namespace quenmar {

// The state of one kind of content on one device, created by its updater's analysis
// and attached to the device under the updater's tag.
class DeviceUpdate {
public:
    DeviceUpdate();
    DeviceUpdate(const DeviceUpdate&) = delete;
    DeviceUpdate& operator=(const DeviceUpdate&) = delete;
    virtual ~DeviceUpdate() = default;

    // The tag of the updater that created this object.
    virtual QString tag() const = 0;
    // Stops the running work and makes progress absent.
    virtual QCoro::Task<> cancel() = 0;

    // Absent while idle; 0.0 to 1.0 while the update runs.
    toolkit::ValueNotifier<std::optional<double>> progress;
    // Called on every change of progress and of the state notifiers passed to
    // forwardChanges; set by the device the update is attached to.
    std::function<void()> onChange;

protected:
    // Makes every change of notifier call onChange (as set at that moment).
    void forwardChanges(toolkit::Listenable& notifier);
};

}  // namespace quenmar
