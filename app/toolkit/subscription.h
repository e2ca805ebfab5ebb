#pragma once

#include <QCoroTask>
#include <functional>

#include "toolkit/completer.h"

namespace toolkit {

// The listener's hold on work that runs as a stream of steps. The work asks
// isCancelled() between its steps and stops when it is; it calls close() when it
// stops, for whatever reason. cancel() lets the step in hand finish, unless the
// work said how to stop it at once (onCancel), and completes once the work has
// stopped.
class Subscription {
public:
    bool isCancelled() const { return cancelled_; }
    QCoro::Task<> cancel();
    void close() { closed_.complete(true); }
    // Replaces what the first cancel calls to stop the step in hand.
    void onCancel(std::function<void()> interrupt) { interrupt_ = std::move(interrupt); }

private:
    bool cancelled_ = false;
    std::function<void()> interrupt_;
    Completer<bool> closed_;
};

}  // namespace toolkit
