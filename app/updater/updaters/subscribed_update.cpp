#include "updater/updaters/subscribed_update.h"

namespace quenmar {

QCoro::Task<> SubscribedUpdate::cancel() {
    // Held: a new run may replace the subscription while this waits.
    if (const auto running = subscription)
        co_await running->cancel();
    endRuns();
}

}  // namespace quenmar
