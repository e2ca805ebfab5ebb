#pragma once

#include <memory>

#include "toolkit/subscription.h"
#include "updater/updaters/device_update.h"

namespace quenmar {

// The airport database of one device: whether it holds the published archive, and
// the unpacking of a running update.
class AirportUpdate : public DeviceUpdate {
public:
    static inline const QString airportTag = QStringLiteral("airport");

    explicit AirportUpdate(bool isUpdated);

    QString tag() const override { return airportTag; }
    // Stops the unpacking after the entry in hand; the end step does not run.
    QCoro::Task<> cancel() override;

    // The device's digest equals the published one. Its changes reach onChange only
    // with progress, which the end step clears after setting it.
    toolkit::ValueNotifier<bool> updated;
    // The unpacking of the last run.
    std::shared_ptr<toolkit::Subscription> subscription;
};

}  // namespace quenmar
