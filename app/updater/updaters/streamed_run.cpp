/*
 * Runs an update's detached remainder: start wraps the work so that refusals are logged, and guard
 * ends the run however that work stops. Each step locks the weakly held updater, update and device
 * and reports progress only while all three remain. end and fail write the last line; finish
 * clears progress and calls done at most once, though it can be reached from both end and guard.
 */
#include "updater/updaters/streamed_run.h"

#include <QScopeGuard>

#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"
#include "utils/log.h"

namespace quenmar {

// status is held by reference, so it must outlive the run; the tag is copied so log lines still
// name it once the updater has gone.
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
    QString what = QStringLiteral("Update of ") + run->tag_;
    // The refusal is logged inside guard, before guard's scope guard ends the run.
    toolkit::spawn(guard(std::move(run), Updater::refusalsLogged(std::move(what), std::move(work))));
}

QCoro::Task<> StreamedRun::guard(std::shared_ptr<StreamedRun> run, QCoro::Task<> work) {
    // However the work stops (done, cancelled, failed, its objects gone), its run
    // ends: idle again, so it can be started anew, and no longer running; what was
    // written stays.
    const auto closed = qScopeGuard([run] {
        // finish comes first, so the update is idle and done has run by the time the subscription
        // closes.
        run->finish();
        run->subscription_->close();
    });
    co_await std::move(work);
}

bool StreamedRun::goesOn() const {
    return !subscription_->isCancelled() && !updater_.expired() && !update_.expired() && !device_.expired();
}

void StreamedRun::step(double fraction) {
    const auto updater = updater_.lock();
    const auto update = update_.lock();
    const auto device = device_.lock();
    // Any of the three gone: neither progress is set nor a report sent.
    if (!updater || !update || !device)
        return;
    update->progress.setValue(fraction);
    updater->sendStatusUpdate(status_, *update, *device);
}

RunTally& StreamedRun::count(std::size_t items, QString itemsWord, QString doneWord) {
    return tally_.emplace(items, std::move(itemsWord), std::move(doneWord));
}

void StreamedRun::end() {
    finish();
    // guard calls finish again when the work returns; done_ is empty by then.
    log().emoji(marker::updaters, tally_ ? tally_->endLine(tag_) : QStringLiteral("Update of %1 done").arg(tag_));
}

void StreamedRun::fail(const QString& reason) {
    // A zero-item tally lets a run that never counted still log its reason.
    if (!tally_)
        tally_.emplace(0, QString(), QString());
    tally_->stopped(reason);
    log().emoji(marker::updaters, tally_->endLine(tag_));
}

void StreamedRun::finish() {
    if (const auto update = update_.lock())
        update->progress.setValue(std::nullopt);
    // Emptied before the call, so a second finish, or one reached from inside done, calls nothing.
    if (const std::function<void()> done = std::exchange(done_, nullptr))
        done();
}

}  // namespace quenmar
