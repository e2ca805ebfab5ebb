#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "toolkit/lifetime.h"
#include "toolkit/scheduler.h"
#include "utils/reach_retry.h"

namespace quenmar {

class Cloud;
class CloudStatus;
class Device;
class DeviceManager;
class DeviceUpdate;

// Base of the device updaters: one per kind of content. It fetches the remote state
// (refresh, also every 10 minutes), attaches an update object to each device
// (analyse) and performs it (runUpdate). Owned through a shared pointer, so that its
// detached work can tell whether it is still there.
class Updater : public std::enable_shared_from_this<Updater> {
public:
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;
    virtual ~Updater() = default;

    // Shared by the updater and its update objects; keys a device's updates.
    virtual QString tag() const = 0;
    // Fetches the remote state that analyse needs.
    virtual QCoro::Task<> refresh() = 0;
    // Refreshes; true when that worked. When the server could not be reached it is
    // false: the failure is logged with its next try, and the refresh is tried again
    // then, or when the network returns, until it works, each later success
    // analysing the listed devices that still wait for this updater. Other failures
    // go on to the caller.
    QCoro::Task<bool> refreshRemote();
    // Attaches this updater's update object to the device, unless it has one; one
    // that attaches then sweeps the folders its runs write of what this program
    // staged there and no run holds (sweepStagedFiles).
    virtual QCoro::Task<> analyse(std::shared_ptr<Device> device) = 0;
    // Performs the device's update; done ends its run, whatever ended it.
    virtual QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) = 0;

    // Registers the device's update object as running and runs it, its progress
    // present (0) from the start, so that the row offers its cancel at once; the run
    // ends (progress absent, no longer registered) when runUpdate calls done, when
    // the update is cancelled, or when runUpdate raises, which update raises again
    // unless it is a refusal (logged as refusalsLogged does). An update already
    // running is not started again: one run at a time.
    // Raises when the updater was never registered or the device has no update of
    // this updater.
    QCoro::Task<> update(std::shared_ptr<Device> device);
    // Reports the update's progress as a whole percentage to the cloud, without
    // waiting: a failed report ends in the error zone and never stops the update.
    // Reports are coalesced per update object and status (StatusReportQueue); a
    // run started by update begins with a fresh memory of values.
    void sendStatusUpdate(const CloudStatus& status, const DeviceUpdate& update, const Device& device);
    // Starts the updater's analysis of the device without waiting for it; its
    // refusals are logged, one that could not reach its server is started again as
    // refreshRemote tries again (while the device is listed), other errors end in
    // the error zone.
    static void startAnalysis(const std::shared_ptr<Updater>& updater, std::shared_ptr<Device> device);
    // Awaits work. A toolkit::Refusal it raises ends it with a line of the updaters'
    // marker, what + " refused: " + the refusal; any other error goes on to the
    // caller, and so to the entry point's handler.
    static QCoro::Task<> refusalsLogged(QString what, QCoro::Task<> work);

    // The device's update of this updater as its class; null when none is attached.
    template <typename Update>
    std::shared_ptr<Update> attachedUpdate(const Device& device) const {
        return std::dynamic_pointer_cast<Update>(attached(device));
    }

    // Set when the device manager registers the updater.
    DeviceManager* deviceManager = nullptr;
    // The status reports' client: given by the cloud updaters, else taken from the
    // registry by the first report. Work that outlives it raises instead of using it.
    toolkit::Watched<Cloud> cloud;

protected:
    // The line every refresh writes once it has refreshed.
    void logRefreshed() const;
    // Start the periodic refresh; its first tick comes one interval from now.
    Updater();
    explicit Updater(Cloud& cloud);

    // How every runUpdate starts: logs the run and returns the device's update as
    // its class; raises when none is attached.
    template <typename Update>
    std::shared_ptr<Update> startUpdate(const Device& device) const {
        logStart(device);
        auto update = attachedUpdate<Update>(device);
        if (!update)
            missingUpdate(device);
        return update;
    }

    // How every analysis ends: attaches its update unless another analysis of the
    // device attached one while this one waited (that one may be running already
    // and must not be replaced); false then, and the analysis says nothing more.
    bool attach(Device& device, std::shared_ptr<DeviceUpdate> update) const;
    // Whether device is in the device manager's list (false without a manager).
    bool isListed(const Device& device) const;

private:
    std::shared_ptr<DeviceUpdate> attached(const Device& device) const;
    void logStart(const Device& device) const;
    [[noreturn]] void missingUpdate(const Device& device) const;
    // The periodic refresh and its tries again: each success analyses the devices
    // that wait; a failure other than reach is logged.
    QCoro::Task<> refreshAgain();
    // Analyses again the listed devices that have no update of this updater: an
    // analysis without the remote state attaches none, and waits for this.
    void analyseUnjudged();
    // The analysis startAnalysis starts.
    QCoro::Task<> analysed(std::shared_ptr<Device> device);

    toolkit::Timer refreshTimer_;
    ReachRetry refreshRetry_;
    // Of the analyses that could not reach their server, by volume.
    std::map<QString, ReachRetry> analysisRetries_;
};

}  // namespace quenmar
