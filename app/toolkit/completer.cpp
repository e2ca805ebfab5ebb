#include "toolkit/completer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "toolkit/error_zone.h"

namespace toolkit {

void postToLoop(std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [work = std::move(work)] { runGuarded(work); }, Qt::QueuedConnection);
}

QCoro::Task<> nextTurn() {
    Completer<bool> turn;
    postToLoop([turn]() mutable { turn.complete(true); });
    co_await turn;
}

}  // namespace toolkit
