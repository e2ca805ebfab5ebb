#include "updater/updaters/airspace_update.h"

namespace quenmar {

AirspaceUpdate::AirspaceUpdate(AirspaceMap toCopy) : airspaces(std::move(toCopy)) {
    forwardChanges(airspaces);
    forwardChanges(currentFile);
}

QCoro::Task<> AirspaceUpdate::cancel() {
    if (const auto running = subscription)
        co_await running->cancel();
    progress.setValue(std::nullopt);
}

}  // namespace quenmar
