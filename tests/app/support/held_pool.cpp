#include "support/held_pool.h"

namespace testing_support {

HeldPool::HeldPool() : pool_(*QThreadPool::globalInstance()), before_(pool_.maxThreadCount()) {
    pool_.setMaxThreadCount(1);
    pool_.start([released = released_.get_future().share()] { released.wait(); });
}

HeldPool::~HeldPool() {
    release();
    pool_.waitForDone();
    pool_.setMaxThreadCount(before_);
}

void HeldPool::release() {
    if (!releasedOnce_)
        released_.set_value();
    releasedOnce_ = true;
}

}  // namespace testing_support
