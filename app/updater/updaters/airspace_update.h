#pragma once

#include <optional>

#include "updater/updaters/airspace_map.h"
#include "updater/updaters/subscribed_update.h"

namespace quenmar {

// The airspace files of one device: those to copy to it, and the copy of a
// running update.
class AirspaceUpdate : public SubscribedUpdate {
public:
    static inline const QString airspaceTag = QStringLiteral("airspace");

    explicit AirspaceUpdate(AirspaceMap toCopy);

    QString tag() const override { return airspaceTag; }

    // The files still to copy; each leaves as soon as it is on the device.
    toolkit::ValueNotifier<AirspaceMap> airspaces;
    // The area of the file being copied, capitalised; absent until the first copy.
    toolkit::ValueNotifier<std::optional<QString>> currentFile;
};

}  // namespace quenmar
