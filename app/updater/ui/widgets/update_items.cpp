#include "updater/ui/widgets/update_items.h"

#include "updater/updaters/airport_update.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_update.h"
#include "updater/updaters/airspace_updater.h"
#include "updater/updaters/cloud_map_sync_update.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_notam_update.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "updater/updaters/cloud_weather_updater.h"
#include "updater/updaters/software_update.h"
#include "updater/updaters/software_updater.h"
#include "utils/number_text.h"

namespace quenmar {

namespace {

// A test or a text on the row's own update class.
template <typename Update, typename Function>
auto on(Function function) {
    return [function](const DeviceUpdate& update) -> decltype(function(std::declval<const Update&>())) {
        const auto* typed = dynamic_cast<const Update*>(&update);
        return typed ? function(*typed) : decltype(function(*typed))();
    };
}

// "found <count> <what>", for the rows that count their list.
UpdateRowKind::Text found(const char* what) {
    return on<CloudMapSyncUpdate>([what](const CloudMapSyncUpdate& update) {
        return QStringLiteral("found %1 %2").arg(update.toDownload.size()).arg(QLatin1String(what));
    });
}

bool mapsToDownload(const CloudMapSyncUpdate& update) { return !update.toDownload.empty(); }

// NaN never counts as newer.
bool offersNewer(const SoftwareUpdate& update) {
    const std::optional<double> latest = update.latest.value();
    return latest && *latest > update.current.value();
}

}  // namespace

const UpdateRowKind UpdateRows::software{
    .title = QStringLiteral("Firmware"),
    .workRemains = on<SoftwareUpdate>([](const SoftwareUpdate& update) {
        return !update.latestInstaller.value() && offersNewer(update);
    }),
    .offer = on<SoftwareUpdate>([](const SoftwareUpdate& update) {
        return QStringLiteral("version ") + versionText(update.latest.value().value_or(0)) + QStringLiteral(" available");
    }),
    .awaitsReboot = on<SoftwareUpdate>([](const SoftwareUpdate& update) { return update.latestInstaller.value(); }),
    .progressOutlivesWork = true,
};

const UpdateRowKind UpdateRows::airspace{
    .title = QStringLiteral("Airspace"),
    .workRemains = on<AirspaceUpdate>([](const AirspaceUpdate& update) { return !update.airspaces.value().empty(); }),
    .offer = [](const DeviceUpdate&) { return QStringLiteral("new airspace available"); },
};

const UpdateRowKind UpdateRows::airport{
    .title = QStringLiteral("Airports"),
    .workRemains = on<AirportUpdate>([](const AirportUpdate& update) { return !update.updated.value(); }),
    .offer = [](const DeviceUpdate&) { return QStringLiteral("new airports available"); },
};

const UpdateRowKind UpdateRows::maps{
    .title = QStringLiteral("Kivara maps"),
    .workRemains = on<CloudMapsUpdate>(mapsToDownload),
    .offer = found("maps to download"),
};

const UpdateRowKind UpdateRows::weather{
    .title = QStringLiteral("Weather"),
    .workRemains = on<CloudWeatherUpdate>(mapsToDownload),
    .offer = found("regions to download"),
};

const UpdateRowKind UpdateRows::notam{
    .title = QStringLiteral("NOTAM"),
    .workRemains = on<CloudNotamUpdate>([](const CloudNotamUpdate& update) { return update.remote.has_value(); }),
    .offer = [](const DeviceUpdate&) { return QStringLiteral("update available"); },
};

SoftwareUpdateItem::SoftwareUpdateItem(std::shared_ptr<Device> device, SoftwareUpdater& updater,
                                       const AssetManager& assets, QWidget* parent)
    : UpdateItem(UpdateRows::software, std::move(device), updater, assets, parent) {}

AirspaceUpdateItem::AirspaceUpdateItem(std::shared_ptr<Device> device, AirspaceUpdater& updater,
                                       const AssetManager& assets, QWidget* parent)
    : UpdateItem(UpdateRows::airspace, std::move(device), updater, assets, parent) {}

AirportUpdateItem::AirportUpdateItem(std::shared_ptr<Device> device, AirportUpdater& updater,
                                     const AssetManager& assets, QWidget* parent)
    : UpdateItem(UpdateRows::airport, std::move(device), updater, assets, parent) {}

MapsSyncItem::MapsSyncItem(std::shared_ptr<Device> device, CloudMapsUpdater& updater, const AssetManager& assets,
                           QWidget* parent)
    : UpdateItem(UpdateRows::maps, std::move(device), updater, assets, parent) {}

WeatherSyncItem::WeatherSyncItem(std::shared_ptr<Device> device, CloudWeatherUpdater& updater,
                                 const AssetManager& assets, QWidget* parent)
    : UpdateItem(UpdateRows::weather, std::move(device), updater, assets, parent) {}

NotamSyncItem::NotamSyncItem(std::shared_ptr<Device> device, CloudNotamUpdater& updater, const AssetManager& assets,
                             QWidget* parent)
    : UpdateItem(UpdateRows::notam, std::move(device), updater, assets, parent) {}

}  // namespace quenmar
