/*
 * Drives Qt's event loop from tests until a condition holds, with a real-time deadline scaled by
 * the test time scale. pumpUntil() is the core: settleQueued(), SpawnedTasks::settle() and await()
 * each reduce to a condition over shared state that it polls. await() wraps the task in a
 * coroutine that records completion or error in a shared Outcome, so a wait that times out leaves
 * nothing dangling.
 */
#include "support/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "time_scale.h"
#include "toolkit/error_zone.h"

namespace testing_support {

bool pumpUntil(const std::function<bool()>& condition, PumpOptions options) {
    auto& scheduler = toolkit::Scheduler::instance();
    QDeadlineTimer deadline(test_time::scaled(options.timeout));
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        // With a manual clock and a positive step, time moves instead of the loop waiting: a step
        // of 100 ms over four turns advances the clock 400 ms. Otherwise the loop waits up to 5 ms
        // for new events.
        if (options.step.count() > 0 && scheduler.isManual())
            scheduler.advance(options.step);
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Checked again so that a condition met by the last wait or advance returns before the
        // deadline test.
        if (condition())
            return true;
    }
}

bool settleQueued(PumpOptions options) {
    const auto reached = std::make_shared<bool>(false);
    // Queued behind calls posted earlier, so by the time it runs they have run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return pumpUntil([&] { return *reached; }, options);
}

SpawnedTasks::SpawnedTasks() : before_(toolkit::spawnedTasks()) {}

bool SpawnedTasks::settle(PumpOptions options) const {
    // Done once the count is back to the level seen at construction, so leftover tasks from
    // earlier tests are ignored.
    return pumpUntil([this] { return toolkit::spawnedTasks() <= before_; }, options);
}

namespace {

// What the waiting coroutine reports; shared, since the coroutine outlives an await that timed out.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Parameters live in the coroutine's own frame, unlike a lambda's captures.
QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

}  // namespace

void await(QCoro::Task<> task, PumpOptions options) {
    const auto outcome = std::make_shared<Outcome>();
    // running keeps the wrapping coroutine alive while the loop is pumped.
    auto running = finish(std::move(task), outcome);
    if (!pumpUntil([&] { return outcome->done; }, options))
        throw std::runtime_error("task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

}  // namespace testing_support
