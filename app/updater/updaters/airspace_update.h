#pragma once

#include <memory>
#include <optional>

#include "toolkit/subscription.h"
#include "updater/updaters/airspace_map.h"
#include "updater/updaters/device_update.h"

namespace quenmar {

// The airspace files of one device: those to copy to it, and the copy of a
// running update.
class AirspaceUpdate : public DeviceUpdate {
public:
    static inline const QString airspaceTag = QStringLiteral("airspace");

    explicit AirspaceUpdate(AirspaceMap toCopy);

    QString tag() const override { return airspaceTag; }
    // Stops the copy after the file in hand; the files not yet copied stay listed.
    QCoro::Task<> cancel() override;

    // The files still to copy; each leaves as soon as it is on the device.
    toolkit::ValueNotifier<AirspaceMap> airspaces;
    // The area of the file being copied, capitalised; absent until the first copy.
    toolkit::ValueNotifier<std::optional<QString>> currentFile;
    // The copy of the last run.
    std::shared_ptr<toolkit::Subscription> subscription;
};

}  // namespace quenmar
