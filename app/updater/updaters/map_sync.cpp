/*
 * Defines the two MapSync kinds. Each is a function-local static built on first use and returned
 * by reference, so every caller shares one object per kind.
 */
#include "updater/updaters/map_sync.h"

#include "cloud/cloud.h"

namespace quenmar {

namespace {

// The catalogue call's records as the kind-neutral entries they are.
template <class Map>
std::vector<MapRecord> records(const std::vector<Map>& maps) {
    // Each map converts to a MapRecord through the range constructor; an empty catalogue gives an
    // empty list.
    return std::vector<MapRecord>(maps.begin(), maps.end());
}

QCoro::Task<std::vector<MapRecord>> terrainMaps(Cloud& cloud, std::shared_ptr<Account> account) {
    // The request starts before the await and takes the account by move; this wrapper only
    // converts the result.
    auto reading = cloud.getMaps(std::move(account));
    co_return records(co_await std::move(reading));
}

QCoro::Task<std::vector<MapRecord>> weatherMaps(Cloud& cloud, std::shared_ptr<Account> account) {
    auto reading = cloud.getWeatherMaps(std::move(account));
    co_return records(co_await std::move(reading));
}

}  // namespace

const MapSync& MapSync::maps() {
    static const MapSync kind{QStringLiteral("maps"), QStringLiteral("Kivara Maps"), KivaraMap::suffix, terrainMaps,
                              CloudStatus::downloadingMaps};
    return kind;
}

const MapSync& MapSync::weather() {
    static const MapSync kind{QStringLiteral("weather"), QStringLiteral("Kivara Maps/weather"), WeatherMap::suffix,
                              weatherMaps, CloudStatus::downloadingWeather};
    return kind;
}

}  // namespace quenmar
