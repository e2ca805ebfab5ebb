#include "toolkit/off_loop.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <memory>

#include "toolkit/error_zone.h"

namespace toolkit {

void offLoop(std::function<bool()> work, std::function<void(bool)> then) {
    // The watcher lives on the loop and hears of the end from the pool's thread.
    // The application's end waits for the pool, then deletes the watcher.
    auto* watcher = new QFutureWatcher<bool>(QCoreApplication::instance());
    // Let go on the loop, after then: what work holds (a file, say) is never
    // destroyed on the pool's thread.
    auto held = std::make_shared<std::function<bool()>>(std::move(work));
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, held, then = std::move(then)] {
        runGuarded([&] { then(watcher->result()); });
        watcher->deleteLater();
    });
    auto promise = std::make_shared<QPromise<bool>>();
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::weak_ptr(held)] {
        try {
            // The loop holds work until the promise is finished.
            promise->addResult((*work.lock())());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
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
