/*
 * Carries one update run from start to its single ending. The constructor hands the run's
 * subscription to the update, which makes it the one that cancel waits on. The body runs either
 * detached (start) or awaited by a caller; in both cases a scope guard closes the run when the
 * body stops. A cancel registered through onCancel interrupts the transfer and closes the run at
 * once. closed_ makes the ending happen only once, while each close call still logs its line.
 */
#include "updater/updaters/update_run.h"

#include <QScopeGuard>

#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/updaters/subscribed_update.h"
#include "updater/updaters/updater.h"
#include "utils/log.h"

namespace quenmar {

UpdateRun::UpdateRun(const std::shared_ptr<Updater>& updater, const CloudStatus& status,
                     const std::shared_ptr<SubscribedUpdate>& update, const std::shared_ptr<Device>& device,
                     std::function<void()> done)
    : updater_(updater),
      tag_(updater->tag()),
      status_(status),
      update_(update),
      device_(device),
      done_(std::move(done)) {
    // Replaces the previous run's subscription; SubscribedUpdate::cancel keeps its own copy while
    // it waits.
    update->subscription = subscription_;
}

void UpdateRun::start(std::shared_ptr<UpdateRun> run, QCoro::Task<> body) {
    QString what = QStringLiteral("Update of ") + run->tag_;
    toolkit::spawn(awaited(std::move(run), Updater::refusalsLogged(std::move(what), std::move(body))));
}

QCoro::Task<> UpdateRun::awaited(std::shared_ptr<UpdateRun> run, QCoro::Task<> body) {
    // Done, cancelled, failed or its objects gone: idle again either way, so the
    // update can be started anew.
    const auto closed = qScopeGuard([run] { run->close(); });
    // The guard's close passes no line, so a body that already ended through end or fail logs
    // nothing twice.
    co_await std::move(body);
}

bool UpdateRun::goesOn() const {
    return !isCancelled() && !updater_.expired() && !update_.expired() && !device_.expired();
}

void UpdateRun::step(double fraction) {
    const auto updater = updater_.lock();
    const auto update = update_.lock();
    const auto device = device_.lock();
    if (!updater || !update || !device)
        return;
    update->progress.setValue(fraction);
    updater->sendStatusUpdate(status_, *update, *device);
}

void UpdateRun::onCancel(std::function<void()> interrupt) {
    // The run is captured weakly, so the registered callback never keeps it alive.
    subscription_->onCancel([interrupt = std::move(interrupt), self = weak_from_this()] {
        // Held first: the interrupt may let go of the run's last holder.
        const auto run = self.lock();
        // The interrupt runs before the close, so the run ends only once the transfer has been
        // stopped.
        interrupt();
        if (run)
            run->close();
    });
}

RunTally& UpdateRun::count(std::size_t items, QString itemsWord, QString doneWord) {
    return tally_.emplace(items, std::move(itemsWord), std::move(doneWord));
}

void UpdateRun::end() { close(tally_ ? tally_->endLine(tag_) : RunTally::doneLine(tag_)); }

void UpdateRun::fail(const QString& reason) {
    if (!tally_)
        return close(RunTally::stoppedLine(tag_, reason));
    tally_->stopped(reason);
    close(tally_->endLine(tag_));
}

void UpdateRun::close(const std::optional<QString>& lastLine) {
    // Example: a cancel closes the run quietly through onCancel; the transfer's handler then calls
    // fail, which skips this block and only logs.
    if (!std::exchange(closed_, true)) {
        if (const auto update = update_.lock())
            update->progress.setValue(std::nullopt);
        if (const std::function<void()> done = std::exchange(done_, nullptr))
            done();
        // Closed last, after done has run and progress is cleared.
        subscription_->close();
    }
    if (lastLine)
        log().emoji(marker::updaters, *lastLine);
}

}  // namespace quenmar
