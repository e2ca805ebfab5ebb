#include "toolkit/off_loop.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>

#include "toolkit/error_zone.h"
#include "toolkit/thread_handoff.h"

namespace toolkit {

namespace {

// Enough for a flush and an unmount on each of two slow devices at once.
constexpr int kDeviceThreads = 4;

QThreadPool& threadsOf(Pool pool) {
    if (pool == Pool::computing)
        return *QThreadPool::globalInstance();
    // Never destroyed: the exit must not wait for a device that is slow to answer.
    static QThreadPool* const devices = [] {
        auto* threads = new QThreadPool();
        threads->setMaxThreadCount(kDeviceThreads);
        return threads;
    }();
    return *devices;
}

}  // namespace

QCoro::Task<> onPool(std::function<void()> work, Pool pool) {
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> done = promise->future();
    promise->start();
    handOverThroughQt(
        [promise, work = std::move(work)] {
            work();
            // What work made is read on the loop once the future says done.
            handOver(promise.get());
            promise->finish();
        },
        [&threads = threadsOf(pool)](std::function<void()> job) { threads.start(std::move(job)); });
    co_await done;
    takeOver(promise.get());
}

void deviceWork(std::function<bool()> work, std::function<void(bool)> then) {
    // Parameters, not captures: the frame holds both and lets them go on the loop, so
    // what work holds (a file, say) is never destroyed on the pool's thread.
    spawn([](std::function<bool()> work, std::function<void(bool)> then) -> QCoro::Task<> {
        auto running = awaitDeviceWork(std::move(work));
        then(co_await std::move(running));
    }(std::move(work), std::move(then)));
}

}  // namespace toolkit
