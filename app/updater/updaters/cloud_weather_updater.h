#pragma once

#include "updater/updaters/cloud_map_sync_updater.h"
#include "updater/updaters/map_sync.h"

namespace quenmar {

// The weather maps selected for the device, in "Kivara Maps/weather".
class CloudWeatherUpdater : public CloudMapSyncUpdater {
public:
    explicit CloudWeatherUpdater(Cloud& cloud) : CloudMapSyncUpdater(cloud, MapSync::weather()) {}
};

}  // namespace quenmar
