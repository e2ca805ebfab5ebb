/*
 * Holds device-file flushes on their own threads through the flush hook, so a test can play a slow
 * device. The hook and this object share one State under its mutex: a device thread records its
 * path in waiting and sleeps on changed until released is set, while release() and failWith() set
 * the flag or the error and wake every sleeper. Flushes from the loop's thread are counted in
 * onLoop and answered at once.
 */
#include "support/held_flushes.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "support/pump.h"
#include "toolkit/every_turn.h"
#include "utils/device_flush.h"

namespace testing_support {

// Guarded by mutex; released never goes back to false, so once it is set every later flush passes
// straight through with the current error.
struct HeldFlushes::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    QStringList waiting;
    bool released = false;
    int error = 0;
    int onLoop = 0;
};

HeldFlushes::HeldFlushes(QString only) : state_(std::make_shared<State>()) {
    // The hook holds the state: a flush still waking up outlives this object.
    quenmar::setFlushHook([state = state_, only](const QString& path) {
        std::unique_lock lock(state->mutex);
        // Checked before the path filter: a flush on the loop's thread returns at once with the
        // current error, whatever its path.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++state->onLoop;
            return state->error;
        }
        if (!path.contains(only))
            return 0;
        state->waiting.append(path);
        state->changed.wait(lock, [&] { return state->released; });
        state->waiting.removeOne(path);
        return state->error;
    });
}

HeldFlushes::~HeldFlushes() {
    // The hook is removed first, so no new flush can start waiting after release() wakes the held
    // ones.
    quenmar::setFlushHook({});
    release();
}

QStringList HeldFlushes::waiting() const {
    const std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

bool HeldFlushes::turnsWhileWaiting() const {
    if (!pumpUntil([this] { return !waiting().isEmpty(); }))
        return false;
    // Shared: the turns may go on after a pump that gave up.
    const auto turns = std::make_shared<int>(0);
    toolkit::everyTurn([turns] { return ++*turns < 10; });
    // The counter reaches 10 only after ten turns, and waiting must still be non-empty then, so
    // the loop turned while a flush was held.
    return pumpUntil([turns] { return *turns == 10; }) && !waiting().isEmpty();
}

void HeldFlushes::release() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
}

void HeldFlushes::failWith(int error) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->error = error;
    }
    release();
}

int HeldFlushes::onLoop() const {
    const std::lock_guard lock(state_->mutex);
    return state_->onLoop;
}

}  // namespace testing_support
