#include "support/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace testing_support {

bool pumpUntil(const std::function<bool()>& condition, PumpOptions options) {
    auto& scheduler = toolkit::Scheduler::instance();
    QDeadlineTimer deadline(options.timeout);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        if (options.step.count() > 0 && scheduler.isManual())
            scheduler.advance(options.step);
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (condition())
            return true;
    }
}

void await(QCoro::Task<> task, PumpOptions options) {
    bool done = false;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!pumpUntil([&] { return done; }, options))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
}

}  // namespace testing_support
