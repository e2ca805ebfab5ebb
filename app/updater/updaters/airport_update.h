#pragma once

#include "updater/updaters/subscribed_update.h"

namespace quenmar {

// The airport database of one device: whether it holds the published archive, and
// the unpacking of a running update.
class AirportUpdate : public SubscribedUpdate {
public:
    static inline const QString airportTag = QStringLiteral("airport");

    explicit AirportUpdate(bool isUpdated);

    QString tag() const override { return airportTag; }

    // The device's digest equals the published one. Its changes reach onChange only
    // with progress, which the end step clears after setting it.
    toolkit::ValueNotifier<bool> updated;
};

}  // namespace quenmar
