#include "updater/updaters/airport_update.h"

namespace quenmar {

AirportUpdate::AirportUpdate(bool isUpdated) : updated(isUpdated) {}

QCoro::Task<> AirportUpdate::cancel() {
    if (const auto running = subscription)
        co_await running->cancel();
    progress.setValue(std::nullopt);
}

}  // namespace quenmar
