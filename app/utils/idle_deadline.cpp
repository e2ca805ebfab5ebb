/*
 * Keeps one timer armed at a time. When it fires, it compares the idle time since the last putOff
 * with the limit, then either waits out the remainder or calls onPassed.
 */
#include "utils/idle_deadline.h"

namespace quenmar {

IdleDeadline::IdleDeadline(toolkit::Duration limit, std::function<void()> onPassed)
    : limit_(limit), onPassed_(std::move(onPassed)), since_(toolkit::Scheduler::instance().now()) {
    waitFor(limit_);
}

void IdleDeadline::waitFor(toolkit::Duration left) {
    timer_ = toolkit::Scheduler::instance().singleShot(left, [this] {
        const toolkit::Duration idle = toolkit::Scheduler::instance().now() - since_;
        // With a limit of 10 s and a putOff at 7 s, the timer fires at 10 s, finds 3 s idle, and
        // waits 7 s more.
        if (idle < limit_)
            return waitFor(limit_ - idle);
        onPassed_();
    });
}

}  // namespace quenmar
