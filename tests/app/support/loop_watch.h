#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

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
// held by work that grows with a hostile input.
inline constexpr std::chrono::milliseconds looseHold{1500};

}  // namespace testing_support
