#include "toolkit/every_turn.h"

#include <QCoreApplication>
#include <QTimer>

#include "toolkit/error_zone.h"

namespace toolkit {

void everyTurn(std::function<bool()> step) {
    // A timer of no interval fires once per turn of the loop, once the loop's
    // other events are handled; it is not time, so it stays off the scheduler's
    // clock. Owned by the application, so steps pending at its end are dropped.
    auto* turns = new QTimer(QCoreApplication::instance());
    turns->setInterval(0);
    QObject::connect(turns, &QTimer::timeout, turns, [turns, step = std::move(step)] {
        bool goOn = false;
        runGuarded([&] { goOn = step(); });
        if (goOn)
            return;
        turns->stop();
        // Not now: this call runs inside the timer's own signal.
        turns->deleteLater();
    });
    turns->start();
}

}  // namespace toolkit
