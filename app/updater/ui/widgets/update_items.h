#pragma once

#include "updater/ui/widgets/update_item.h"

namespace quenmar {

class AirportUpdater;
class AirspaceUpdater;
class CloudMapsUpdater;
class CloudNotamUpdater;
class CloudWeatherUpdater;
class SoftwareUpdater;

// The rows of the family, one table entry each.
struct UpdateRows {
    static const UpdateRowKind software;
    static const UpdateRowKind airspace;
    static const UpdateRowKind airport;
    static const UpdateRowKind maps;
    static const UpdateRowKind weather;
    static const UpdateRowKind notam;
};

class SoftwareUpdateItem : public UpdateItem {
public:
    SoftwareUpdateItem(std::shared_ptr<Device> device, SoftwareUpdater& updater, const AssetManager& assets,
                       QWidget* parent = nullptr);
};

class AirspaceUpdateItem : public UpdateItem {
public:
    AirspaceUpdateItem(std::shared_ptr<Device> device, AirspaceUpdater& updater, const AssetManager& assets,
                       QWidget* parent = nullptr);
};

class AirportUpdateItem : public UpdateItem {
public:
    AirportUpdateItem(std::shared_ptr<Device> device, AirportUpdater& updater, const AssetManager& assets,
                      QWidget* parent = nullptr);
};

class MapsSyncItem : public UpdateItem {
public:
    MapsSyncItem(std::shared_ptr<Device> device, CloudMapsUpdater& updater, const AssetManager& assets,
                 QWidget* parent = nullptr);
};

class WeatherSyncItem : public UpdateItem {
public:
    WeatherSyncItem(std::shared_ptr<Device> device, CloudWeatherUpdater& updater, const AssetManager& assets,
                    QWidget* parent = nullptr);
};

class NotamSyncItem : public UpdateItem {
public:
    NotamSyncItem(std::shared_ptr<Device> device, CloudNotamUpdater& updater, const AssetManager& assets,
                  QWidget* parent = nullptr);
};

}  // namespace quenmar
