#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "cloud/device_links.h"
#include "utils/json_utils.h"

namespace quenmar {

// The cloud settings of one device, as the account's device list gives them.
struct DeviceSettings {
    bool igcUpload = true;
    bool cupDownload = true;
    // Keys of the maps and weather maps the user selected for the device.
    QStringList selectedMaps;
    QStringList selectedWeatherMaps;
    // Absent when the list holds no entry for the device.
    std::optional<DeviceLinks> links;

    // Every entry of deviceList for deviceKey applies, in order. Raises on an
    // answer that is not an object, a matching entry without links, settings that are not a JSON object inside a
    // text, a selection that is not a list or a selected item without a text key.
    static DeviceSettings fromJson(const QString& deviceKey, const ordered_json& deviceList);

private:
    void apply(const ordered_json& settings);
};

}  // namespace quenmar
