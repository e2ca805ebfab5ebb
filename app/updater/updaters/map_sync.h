#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "cloud/map_record.h"

namespace quenmar {

class Account;
class Cloud;
class CloudStatus;

// What sets the terrain-map updater and its weather-map twin apart; everything
// else they do is one implementation (CloudMapSyncUpdater).
struct MapSync {
    // The account device's selected maps of this kind, from its catalogue.
    using Catalogue =
        std::function<QCoro::Task<std::vector<MapRecord>>(Cloud& cloud, std::shared_ptr<Account> account)>;

    QString tag;
    // Below the volume root; the weather folder lies inside the terrain-map folder,
    // and neither updater looks into subfolders.
    QString folder;
    QString suffix;
    Catalogue catalogue;
    const CloudStatus& status;

    static const MapSync& maps();
    static const MapSync& weather();
};

}  // namespace quenmar
