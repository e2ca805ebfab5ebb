#pragma once

#include <QCoroTask>

#include "toolkit/completer.h"

namespace toolkit {

// The listener's hold on work that runs as a stream of steps. The work asks
// isCancelled() between its steps and stops when it is; it calls close() when it
// stops, for whatever reason. cancel() lets the step in hand finish and completes
// once the work has stopped.
class Subscription {
public:
    bool isCancelled() const { return cancelled_; }
    QCoro::Task<> cancel();
    void close() { closed_.complete(true); }

private:
    bool cancelled_ = false;
    Completer<bool> closed_;
};

}  // namespace toolkit
