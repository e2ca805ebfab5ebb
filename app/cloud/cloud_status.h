/*
 * Declares the set of device states the status report sends. Each state is a SmartEnum whose value
 * is the wire id and which also carries a display name. No code outside the class can build a
 * state from an id and a name, since that constructor is private. values() hands out the ten
 * constants in declaration order.
 */
#pragma once

#include <QString>
#include <vector>

#include "utils/smart_enum.h"

namespace quenmar {

// The device states the status report sends; the key is the id on the wire.
class CloudStatus : public SmartEnum {
public:
    // A display text; nothing sends or shows it.
    const QString name;

    static const CloudStatus updatingFirmware;
    static const CloudStatus updatingAirspace;
    static const CloudStatus updatingAirfields;
    static const CloudStatus loggedIn;
    static const CloudStatus downloadingCollections;
    static const CloudStatus uploadingFlights;
    static const CloudStatus downloadingMaps;
    static const CloudStatus downloadingNotam;
    static const CloudStatus paired;
    static const CloudStatus downloadingWeather;

    // In declaration order.
    static const std::vector<const CloudStatus*>& values();

private:
    // Both texts are converted from UTF-8, taking the string literals of the definitions below.
    CloudStatus(const char* value, const char* name)
        : SmartEnum(QString::fromUtf8(value)), name(QString::fromUtf8(name)) {}
};

// Inline definitions give each constant a single instance in every translation unit that includes
// this header, so the pointers values() holds stay the same everywhere.
inline const CloudStatus CloudStatus::updatingFirmware{"UPDATING_FIRMWARE", "Updating firmware"};
inline const CloudStatus CloudStatus::updatingAirspace{"UPDATING_AIRSPACE", "Updating airspace"};
inline const CloudStatus CloudStatus::updatingAirfields{"UPDATING_AIRFIELDS", "Updating airfields"};
inline const CloudStatus CloudStatus::loggedIn{"LOGGED_IN", "Logged in"};
inline const CloudStatus CloudStatus::downloadingCollections{"DOWNLOADING_COLLECTIONS", "Downloading collections"};
inline const CloudStatus CloudStatus::uploadingFlights{"UPLOADING_FLIGHTS", "Uploading flights"};
inline const CloudStatus CloudStatus::downloadingMaps{"DOWNLOADING_MAPS", "Downloading maps"};
inline const CloudStatus CloudStatus::downloadingNotam{"DOWNLOADING_NOTAM", "Downloading notams"};
inline const CloudStatus CloudStatus::paired{"PAIRED", "Paired"};
inline const CloudStatus CloudStatus::downloadingWeather{"DOWNLOADING_WEATHER", "Downloading weather"};

// The vector is built on the first call and kept for the run. A state added above is listed only
// if it is also added here.
inline const std::vector<const CloudStatus*>& CloudStatus::values() {
    static const std::vector<const CloudStatus*> all{
        &updatingFirmware, &updatingAirspace, &updatingAirfields, &loggedIn, &downloadingCollections,
        &uploadingFlights, &downloadingMaps,  &downloadingNotam,  &paired,   &downloadingWeather};
    return all;
}

}  // namespace quenmar
