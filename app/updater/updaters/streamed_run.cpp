#include "updater/updaters/streamed_run.h"

#include <QScopeGuard>

#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"
#include "utils/log.h"

namespace quenmar {

StreamedRun::StreamedRun(const std::shared_ptr<Updater>& updater, const CloudStatus& status,
                         const std::shared_ptr<DeviceUpdate>& update, const std::shared_ptr<Device>& device,
                         std::function<void()> done)
    : updater_(updater),
      tag_(updater->tag()),
      status_(status),
      update_(update),
      device_(device),
      done_(std::move(done)) {}

void StreamedRun::start(std::shared_ptr<StreamedRun> run, QCoro::Task<> work) {
    toolkit::spawn(guard(std::move(run), std::move(work)));
}

QCoro::Task<> StreamedRun::guard(std::shared_ptr<StreamedRun> run, QCoro::Task<> work) {
    const auto closed = qScopeGuard([run] { run->subscription_->close(); });
    try {
        co_await std::move(work);
    } catch (...) {
        // Idle again, so it can be started anew; what was written stays.
        if (const auto update = run->update_.lock())
            update->progress.setValue(std::nullopt);
        throw;
    }
}

bool StreamedRun::goesOn() const {
    return !subscription_->isCancelled() && !updater_.expired() && !update_.expired() && !device_.expired();
}

void StreamedRun::step(double fraction) {
    const auto updater = updater_.lock();
    const auto update = update_.lock();
    const auto device = device_.lock();
    if (!updater || !update || !device)
        return;
    update->progress.setValue(fraction);
    updater->sendStatusUpdate(status_, *update, *device);
}

void StreamedRun::end() {
    if (const auto update = update_.lock())
        update->progress.setValue(std::nullopt);
    done_();
    log().emoji(marker::updaters, QStringLiteral("Update of %1 done").arg(tag_));
}

}  // namespace quenmar
