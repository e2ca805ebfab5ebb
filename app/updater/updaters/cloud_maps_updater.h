#pragma once

#include "updater/updaters/cloud_map_sync_updater.h"
#include "updater/updaters/map_sync.h"

namespace quenmar {

// The terrain maps selected for the device, in "Kivara Maps".
class CloudMapsUpdater : public CloudMapSyncUpdater {
public:
    explicit CloudMapsUpdater(Cloud& cloud) : CloudMapSyncUpdater(cloud, MapSync::maps()) {}
};

}  // namespace quenmar
