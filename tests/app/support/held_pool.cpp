/*
 * Fills the only thread of Qt's global pool with a task that blocks on a shared future of
 * released_, so later work queues until release(); the destructor releases, waits for the pool and
 * restores its thread count.
 */
#include "support/held_pool.h"

#include "toolkit/thread_handoff.h"

namespace testing_support {

HeldPool::HeldPool() : pool_(*QThreadPool::globalInstance()), before_(pool_.maxThreadCount()) {
    pool_.setMaxThreadCount(1);
    toolkit::handOverThroughQt([released = released_.get_future().share()] { released.wait(); },
                               [this](std::function<void()> carried) { pool_.start(std::move(carried)); });
}

HeldPool::~HeldPool() {
    release();
    pool_.waitForDone();
    pool_.setMaxThreadCount(before_);
}

void HeldPool::release() {
    // A promise takes set_value once; a second call would throw.
    if (!releasedOnce_)
        released_.set_value();
    releasedOnce_ = true;
}

}  // namespace testing_support
