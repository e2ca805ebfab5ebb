#pragma once

#include <memory>

#include "toolkit/subscription.h"
#include "updater/updaters/device_update.h"

namespace quenmar {

// An update whose run goes on as a streamed run after runUpdate has returned.
class SubscribedUpdate : public DeviceUpdate {
public:
    // Lets the step in hand finish, waits until the run has stopped, then ends it:
    // progress absent, no longer running.
    QCoro::Task<> cancel() override;

    // The latest run's; null until the first.
    std::shared_ptr<toolkit::Subscription> subscription;
};

}  // namespace quenmar
