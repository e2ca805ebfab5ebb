#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "toolkit/scheduler.h"
#include "toolkit/value_notifier.h"

namespace quenmar {

// Brings back work that failed because its server could not be reached: it is
// tried again after 5 s, then after twice the last wait, at most after the
// 10-minute refresh, and at once when the network comes back. One try waits at a
// time; a success starts the waits from 5 s again.
class ReachRetry {
public:
    static constexpr toolkit::Duration firstWait = std::chrono::seconds(5);
    static constexpr toolkit::Duration longestWait = std::chrono::minutes(10);

    ReachRetry();
    ~ReachRetry();
    ReachRetry(const ReachRetry&) = delete;
    ReachRetry& operator=(const ReachRetry&) = delete;

    // When failure is one of reach: logs one line, what + " could not reach its
    // server (" + why + "); next try in " + the wait, with the marker, and has again
    // run then, on the loop; true. False for any other failure, and nothing changes.
    bool retry(const QString& marker, const QString& what, const std::exception_ptr& failure,
               std::function<void()> again);
    // The work went through: a waiting try is dropped and the next wait is 5 s.
    void succeeded();
    bool isWaiting() const { return timer_.isActive(); }

private:
    void tryNow();

    toolkit::Duration wait_ = firstWait;
    toolkit::Timer timer_;
    std::function<void()> again_;
    toolkit::Listenable::ListenerId returnListener_;
};

}  // namespace quenmar
