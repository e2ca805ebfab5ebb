#pragma once

#include <QThreadPool>
#include <future>

namespace testing_support {

// Keeps Qt's pool from running anything else until released or gone: work handed to
// it meanwhile waits in its queue, so a test can let go of what that work's caller
// uses, or watch what goes on while the work waits.
class HeldPool {
public:
    HeldPool();
    ~HeldPool();
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release();

private:
    QThreadPool& pool_;
    const int before_;
    std::promise<void> released_;
    bool releasedOnce_ = false;
};

}  // namespace testing_support
