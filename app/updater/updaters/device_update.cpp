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

}  // namespace quenmar
