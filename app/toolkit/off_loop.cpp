#include "toolkit/off_loop.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>

#include "toolkit/error_zone.h"

namespace toolkit {

void offLoop(std::function<bool()> work, std::function<void(bool)> then) {
    // Parameters, not captures: the frame holds both and lets them go on the loop, so
    // what work holds (a file, say) is never destroyed on the pool's thread.
    spawn([](std::function<bool()> work, std::function<void(bool)> then) -> QCoro::Task<> {
        auto running = awaitOffLoop(std::move(work));
        then(co_await std::move(running));
    }(std::move(work), std::move(then)));
}

QCoro::Task<> onPool(std::function<void()> work) {
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        work();
        promise->finish();
    });
    co_await done;
}

}  // namespace toolkit
