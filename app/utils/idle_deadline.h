#pragma once

#include <functional>

#include "toolkit/scheduler.h"

namespace quenmar {

// Calls onPassed once limit has gone by since it was made or last put off, unless
// stopped first. Putting off only notes the time: restarting a timer for every block
// of a fast transfer would cost more than the block. When the timer comes, it waits
// out the rest of the limit from the last put-off, if any is left.
class IdleDeadline {
public:
    IdleDeadline(toolkit::Duration limit, std::function<void()> onPassed);

    void putOff() { since_ = toolkit::Scheduler::instance().now(); }
    void stop() { timer_.cancel(); }

private:
    void waitFor(toolkit::Duration left);

    toolkit::Duration limit_;
    std::function<void()> onPassed_;
    toolkit::Duration since_;
    toolkit::Timer timer_;
};

}  // namespace quenmar
