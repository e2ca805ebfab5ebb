#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cloud/device_settings.h"
#include "toolkit/error.h"
#include "utils/json_utils.h"
#include "utils/network.h"

namespace quenmar {

// The map and weather-map catalogues: GeoJSON feature collections that the device
// list links to, fetched without authorisation.
class MapCatalogue {
public:
    // The catalogue's "features" list. Raises when there is no address, the fetch
    // fails or is not answered with 2xx, the text is not JSON or holds no such list.
    static QCoro::Task<ordered_json> features(std::optional<QString> address, TransferLimits limits);

    // Every feature of the catalogue that settings link to read as a Map (one that
    // does not read is skipped with a log line), then those whose key settings
    // select, in catalogue order. Without settings: none, and nothing is fetched.
    template <class Map>
    static QCoro::Task<std::vector<Map>> selected(std::optional<DeviceSettings> settings,
                                                  std::optional<QString> DeviceLinks::*link,
                                                  QStringList DeviceSettings::*selection, TransferLimits limits) {
        if (!settings)
            co_return std::vector<Map>();
        const QStringList keys = (*settings).*selection;
        auto fetching = features(settings->links ? (*settings->links).*link : std::nullopt, limits);
        const ordered_json list = co_await std::move(fetching);
        std::vector<Map> maps;
        for (const ordered_json& feature : list) {
            try {
                maps.push_back(Map::fromJson(feature));
            } catch (const toolkit::Error& error) {
                skipped(error);
            }
        }
        std::erase_if(maps, [&keys](const Map& map) { return !keys.contains(map.key); });
        co_return maps;
    }

private:
    // One odd entry does not keep the others from being used.
    static void skipped(const toolkit::Error& error);
};

}  // namespace quenmar
