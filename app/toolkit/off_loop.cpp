#include "toolkit/off_loop.h"

#include <QCoreApplication>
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
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, then = std::move(then)] {
        runGuarded([&] { then(watcher->result()); });
        watcher->deleteLater();
    });
    auto promise = std::make_shared<QPromise<bool>>();
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

}  // namespace toolkit
