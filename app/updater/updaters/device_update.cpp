/*
 * Keeps a device update's run bookkeeping. beginRun numbers each run upward and stores its end
 * callback. endRun closes one run and clears progress once none is left. endRuns closes them all
 * and counts the cancel.
 */
#include "updater/updaters/device_update.h"

#include "updater/updaters/status_report_queue.h"

namespace quenmar {

DeviceUpdate::DeviceUpdate() { forwardChanges(progress); }

void DeviceUpdate::forwardChanges(toolkit::Listenable& notifier) {
    notifier.addListener([this] {
        if (onChange)
            onChange();
    });
}

std::shared_ptr<StatusReportQueue> DeviceUpdate::statusReports(const CloudStatus& status) const {
    auto& queue = statusReports_[&status];
    if (!queue)
        queue = std::make_shared<StatusReportQueue>();
    return queue;
}

void DeviceUpdate::startReportRun() {
    for (auto& [status, queue] : statusReports_)
        queue->startRun();
}

int DeviceUpdate::beginRun(std::function<void()> end) {
    runEnds_.emplace(++runs_, std::move(end));
    return runs_;
}

void DeviceUpdate::endRun(int run) {
    const auto found = runEnds_.find(run);
    if (found == runEnds_.end())
        return;
    // The callback is moved out and erased before it is called, so an end that calls endRun again
    // for this run finds nothing.
    const std::function<void()> end = std::move(found->second);
    runEnds_.erase(found);
    if (runEnds_.empty())
        progress.setValue(std::nullopt);
    if (end)
        end();
}

void DeviceUpdate::endRuns() {
    ++cancels_;
    while (!runEnds_.empty())
        endRun(runEnds_.begin()->first);
    progress.setValue(std::nullopt);
}

}  // namespace quenmar
