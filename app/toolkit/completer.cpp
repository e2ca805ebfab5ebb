#include "toolkit/completer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "toolkit/error_zone.h"
#include "toolkit/thread_handoff.h"

namespace toolkit {

namespace {

// One event carries the work: a single allocation per post.
class PostedWork : public QEvent {
public:
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    explicit PostedWork(std::function<void()> work) : QEvent(type()), work(std::move(work)) {}
    std::function<void()> work;
};

class PostedWorkReceiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* event) override {
        if (event->type() != PostedWork::type())
            return QObject::event(event);
        runGuarded(static_cast<PostedWork*>(event)->work);
        return true;
    }
};

// Owned by the application of the moment, so work still waiting at its end is dropped with it.
QObject* receiver() {
    static QPointer<QObject> instance;
    if (!instance)
        instance = new PostedWorkReceiver(QCoreApplication::instance());
    return instance;
}

}  // namespace

bool onLoopThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void postToLoop(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    // The loop has ended with the application: nothing would run the work.
    if (!application)
        return;
    if (!onLoopThread()) {
        // The receiver lives on the loop's thread and is made there; another thread posts
        // through the application.
        handOverThroughQt(std::move(work), [application](std::function<void()> handed) {
            QMetaObject::invokeMethod(
                application, [handed = std::move(handed)] { runGuarded(handed); }, Qt::QueuedConnection);
        });
        return;
    }
    QCoreApplication::postEvent(receiver(), new PostedWork(std::move(work)));
}

QCoro::Task<> nextTurn() {
    Completer<bool> turn;
    postToLoop([turn]() mutable { turn.complete(true); });
    co_await turn;
}

}  // namespace toolkit
