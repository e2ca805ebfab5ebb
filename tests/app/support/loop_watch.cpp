#include "support/loop_watch.h"

#include <algorithm>

namespace testing_support {

namespace {
constexpr int tickMs = 5;
}

LoopWatch::LoopWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, sinceTick_.restart() - tickMs); });
    sinceTick_.start();
    timer_.start(tickMs);
}

std::chrono::milliseconds LoopWatch::longestHold() const {
    // The time since the last tick counts too: the loop may be held right now.
    return std::chrono::milliseconds(std::max(longest_, sinceTick_.elapsed() - tickMs));
}

}  // namespace testing_support
