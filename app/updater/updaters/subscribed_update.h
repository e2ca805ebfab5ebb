#pragma once

#include <memory>

#include "toolkit/subscription.h"
#include "updater/updaters/device_update.h"

namespace quenmar {

// An update whose runs are UpdateRuns, cancelled through their subscription.
class SubscribedUpdate : public DeviceUpdate {
public:
    // Stops the run as a whole: lets the step in hand finish (or stops it at once,
    // where the run says how), waits until the run has stopped, then ends it:
    // progress absent, no longer running.
    QCoro::Task<> cancel() override;

    // The latest run's; null until the first.
    std::shared_ptr<toolkit::Subscription> subscription;
};

}  // namespace quenmar
