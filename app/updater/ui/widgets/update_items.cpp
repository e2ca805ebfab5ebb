/*
 * Defines the fixed update row kinds, one per update class, as tests and texts on that class. Each
 * test is wrapped by on, which casts the generic update object to the row's class and gives the
 * result type's default, false or an empty string, for any other object. The counting rows share
 * one shape built from a pointer to a list member.
 */
#include "updater/ui/widgets/update_items.h"

#include "updater/updaters/airport_update.h"
#include "updater/updaters/airspace_update.h"
#include "updater/updaters/cloud_collection_update.h"
#include "updater/updaters/cloud_flight_update.h"
#include "updater/updaters/cloud_map_sync_update.h"
#include "updater/updaters/cloud_notam_update.h"
#include "updater/updaters/software_update.h"
#include "utils/number_text.h"

namespace quenmar {

namespace {

// A test or a text on the row's own update class.
template <typename Update, typename Function>
auto on(Function function) {
    // The wrapper returns what the function returns; a failed cast yields that type's default, so
    // a foreign object reads as no work and an empty offer.
    return [function](const DeviceUpdate& update) -> decltype(function(std::declval<const Update&>())) {
        const auto* typed = dynamic_cast<const Update*>(&update);
        return typed ? function(*typed) : decltype(function(*typed))();
    };
}

// The rows that count a list of their update: work remains while it holds
// something, and the offer reads "found <count> <what>".
template <typename Update, typename List>
UpdateRowKind counting(QString title, List Update::*list, const char* what, bool uploads = false) {
    return {
        .title = std::move(title),
        .workRemains = on<Update>([list](const Update& update) { return !(update.*list).empty(); }),
        .offer = on<Update>([list, what](const Update& update) {
            // Three entries with what set to "maps to download" read "found 3 maps to download".
            return QStringLiteral("found %1 %2").arg((update.*list).size()).arg(QLatin1String(what));
        }),
        .uploads = uploads,
    };
}

// NaN never counts as newer.
bool offersNewer(const SoftwareUpdate& update) {
    const std::optional<double> latest = update.latest.value();
    // With latest 2.1 and current 2.0 this holds; an empty latest never offers.
    return latest && *latest > update.current.value();
}

}  // namespace

// Work remains only while no installer is held and a newer version exists; once an installer is
// held the row asks for a restart, and the progress keeps showing after the work test turns false.
const UpdateRowKind UpdateRows::software{
    .title = QStringLiteral("Firmware"),
    .workRemains = on<SoftwareUpdate>(
        [](const SoftwareUpdate& update) { return !update.latestInstaller.value() && offersNewer(update); }),
    .offer = on<SoftwareUpdate>([](const SoftwareUpdate& update) {
        // A missing latest passes 0 to versionText.
        return QStringLiteral("version ") + versionText(update.latest.value().value_or(0)) +
               QStringLiteral(" available");
    }),
    .awaitsReboot = on<SoftwareUpdate>([](const SoftwareUpdate& update) { return update.latestInstaller.value(); }),
    .progressOutlivesWork = true,
};

// Any non-empty airspace list is work; the offer reads nothing from the update, so it needs no
// cast.
const UpdateRowKind UpdateRows::airspace{
    .title = QStringLiteral("Airspace"),
    .workRemains = on<AirspaceUpdate>([](const AirspaceUpdate& update) { return !update.airspaces.value().empty(); }),
    .offer = [](const DeviceUpdate&) { return QStringLiteral("new airspace available"); },
};

// Work remains until the update reports updated.
const UpdateRowKind UpdateRows::airport{
    .title = QStringLiteral("Airports"),
    .workRemains = on<AirportUpdate>([](const AirportUpdate& update) { return !update.updated.value(); }),
    .offer = [](const DeviceUpdate&) { return QStringLiteral("new airports available"); },
};

// The flight text keeps "flight" for every count.
const UpdateRowKind UpdateRows::flights =
    counting(QStringLiteral("Flights"), &CloudFlightUpdate::toUpload, "flight to upload", true);
// Work remains while the list of collections to download holds anything.
const UpdateRowKind UpdateRows::collections =
    counting(QStringLiteral("Waypoints"), &CloudCollectionUpdate::toDownload, "collections to download");
const UpdateRowKind UpdateRows::maps =
    counting(QStringLiteral("Kivara maps"), &CloudMapsUpdate::toDownload, "maps to download");
const UpdateRowKind UpdateRows::weather =
    counting(QStringLiteral("Weather"), &CloudWeatherUpdate::toDownload, "regions to download");

// Work remains while a remote value is present.
const UpdateRowKind UpdateRows::notam{
    .title = QStringLiteral("NOTAM"),
    .workRemains = on<CloudNotamUpdate>([](const CloudNotamUpdate& update) { return update.remote.has_value(); }),
    .offer = [](const DeviceUpdate&) { return QStringLiteral("update available"); },
};

}  // namespace quenmar
