/*
 * Builds two ways of handing jobs to threads, Qt's global pool or a volume's queue, and runOn,
 * which starts work through one of them and resumes on the loop once a promise's future finishes.
 */
#include "toolkit/off_loop.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>

#include "toolkit/device_queue.h"
#include "toolkit/thread_handoff.h"

namespace toolkit::detail {

Threads computingThreads() {
    return [](std::function<void()> job) {
        handOverThroughQt(std::move(job), [](std::function<void()> carried) {
            QThreadPool::globalInstance()->start(std::move(carried));
        });
    };
}

Threads deviceThreads(const QString& root) {
    // The queue is looked up once, when the threads are made, and the closure keeps it alive.
    return [queue = DeviceQueue::of(root)](std::function<void()> job) { queue->start(std::move(job)); };
}

QCoro::Task<> runOn(Threads threads, std::function<void()> work) {
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> done = promise->future();
    promise->start();
    threads([promise, work = std::move(work)] {
        work();
        // What work made is read on the loop once the future says done.
        handOver(promise.get());
        promise->finish();
    });
    co_await done;
    takeOver(promise.get());
}

}  // namespace toolkit::detail
