/*
 * Binds each update row kind to the updater type it runs with. UpdateRow takes a kind object by
 * reference as a template argument and passes it to UpdateItem, together with the device, an
 * updater of the matching type and the assets. Each named row class inherits that constructor
 * unchanged, so its class alone fixes a row's kind and its updater type.
 */
#pragma once

#include "updater/ui/widgets/update_item.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_updater.h"
#include "updater/updaters/cloud_collection_updater.h"
#include "updater/updaters/cloud_flight_updater.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "updater/updaters/cloud_weather_updater.h"
#include "updater/updaters/software_updater.h"

namespace quenmar {

// The rows of the family, one table entry each.
struct UpdateRows {
    // Each of these is bound by address as a template argument of UpdateRow, so each must be
    // defined once outside this header for the row classes to link.
    static const UpdateRowKind software;
    static const UpdateRowKind airspace;
    static const UpdateRowKind airport;
    static const UpdateRowKind flights;
    static const UpdateRowKind collections;
    static const UpdateRowKind maps;
    static const UpdateRowKind weather;
    static const UpdateRowKind notam;
};

// A row of the family, made with the updater of its kind.
template <const UpdateRowKind& kind, typename RowUpdater>
class UpdateRow : public UpdateItem {
public:
    // The RowUpdater parameter type means a row can only be built with its own updater type or a
    // class derived from it: a SoftwareUpdateItem, for example, will not accept an AirportUpdater.
    // The device is moved on to UpdateItem.
    UpdateRow(std::shared_ptr<Device> device, RowUpdater& updater, const AssetManager& assets,
              QWidget* parent = nullptr)
        : UpdateItem(kind, std::move(device), updater, assets, parent) {}
};

// The rows by name, each a class of its own so that pages can declare it ahead.
class SoftwareUpdateItem : public UpdateRow<UpdateRows::software, SoftwareUpdater> {
public:
    using UpdateRow::UpdateRow;
};
class AirspaceUpdateItem : public UpdateRow<UpdateRows::airspace, AirspaceUpdater> {
public:
    using UpdateRow::UpdateRow;
};
class AirportUpdateItem : public UpdateRow<UpdateRows::airport, AirportUpdater> {
public:
    using UpdateRow::UpdateRow;
};
// From here on the row names differ from their kinds: the flights, collections, maps, weather and
// notam rows pair with the cloud updaters.
class FlightUploadItem : public UpdateRow<UpdateRows::flights, CloudFlightUpdater> {
public:
    using UpdateRow::UpdateRow;
};
class CollectionSyncItem : public UpdateRow<UpdateRows::collections, CloudCollectionUpdater> {
public:
    using UpdateRow::UpdateRow;
};
class MapsSyncItem : public UpdateRow<UpdateRows::maps, CloudMapsUpdater> {
public:
    using UpdateRow::UpdateRow;
};
class WeatherSyncItem : public UpdateRow<UpdateRows::weather, CloudWeatherUpdater> {
public:
    using UpdateRow::UpdateRow;
};
class NotamSyncItem : public UpdateRow<UpdateRows::notam, CloudNotamUpdater> {
public:
    using UpdateRow::UpdateRow;
};

}  // namespace quenmar
