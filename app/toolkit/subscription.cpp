/*
 * Cancelling sets the flag, runs any interrupt once, then waits for close().
 */
#include "toolkit/subscription.h"

namespace toolkit {

QCoro::Task<> Subscription::cancel() {
    cancelled_ = true;
    if (const std::function<void()> interrupt = std::exchange(interrupt_, nullptr))
        interrupt();
    co_await closed_;
}

}  // namespace toolkit
