#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

#include "time_scale.h"

namespace testing_support {

// A real-time timer that ticks every few milliseconds while the loop runs and keeps
// the longest time between two ticks: how long the loop was held at most since the
// watch started. Loose bounds only: the machine may be busy with other work.
class LoopWatch {
public:
    LoopWatch();
    std::chrono::milliseconds longestHold() const;

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
};

// The bound a test holds the loop to: far above a loop that turns, far below one
// held by work that grows with a hostile input; times the test time scale.
inline std::chrono::milliseconds looseHold() { return test_time::scaled(std::chrono::milliseconds(1500)); }

}  // namespace testing_support
