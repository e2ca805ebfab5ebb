#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "toolkit/value_notifier.h"

namespace quenmar {

class CloudStatus;
class StatusReportQueue;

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
    // Stops the running work and ends its run: progress absent, no longer
    // registered as running.
    virtual QCoro::Task<> cancel() = 0;
    // Ends the run as a whole, as an eject needs it: what cancel does, and a run
    // that goes on past a cancelled item stops before its next one.
    virtual QCoro::Task<> stop() { return cancel(); }

    // Absent while idle; 0.0 to 1.0 while the update runs.
    toolkit::ValueNotifier<std::optional<double>> progress;
    // Called on every change of progress and of the state notifiers passed to
    // forwardChanges; set by the device the update is attached to.
    std::function<void()> onChange;

    // Where this object's reports of status wait to be sent; shared with the
    // sending, which may outlive the object.
    std::shared_ptr<StatusReportQueue> statusReports(const CloudStatus& status) const;
    // A run starts: the values reported in earlier runs no longer count as repeats.
    void startReportRun();

    // A run registered as running begins (Updater::update); end closes that
    // registration. Returns the run's number.
    int beginRun(std::function<void()> end);
    // Whether a run is in hand: begun and not yet ended.
    bool isRunning() const { return !runEnds_.empty(); }
    // However the run ended (done, failed, cancelled): makes progress absent once
    // no run is left and closes the run's registration. A run that has ended
    // already is left alone, so every way out may call it.
    void endRun(int run);
    // Ends every run in hand; what a cancel does once the work has stopped.
    void endRuns();
    // How often endRuns was called, so that a run whose work was still to start
    // when it was cancelled does not start it.
    int cancels() const { return cancels_; }

protected:
    // Makes every change of notifier call onChange (as set at that moment).
    void forwardChanges(toolkit::Listenable& notifier);

private:
    // Bookkeeping of the reports, not state of the update: kept apart from constness.
    mutable std::map<const CloudStatus*, std::shared_ptr<StatusReportQueue>> statusReports_;
    // By run number: a late end of an earlier run must not end a later one.
    std::map<int, std::function<void()>> runEnds_;
    int runs_ = 0;
    int cancels_ = 0;
};

}  // namespace quenmar
