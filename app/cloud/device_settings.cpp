/*
 * Builds a device's cloud settings from the account's device list answer. fromJson walks the
 * embedded device entries. For each entry whose device_key matches, it decodes the settings text,
 * applies it over the current values and replaces the links. Flags keep their earlier value when
 * absent, while map keys are appended, so the last matching entry decides the flags and links and
 * all matching entries add keys. Malformed structure raises toolkit::Error.
 */
#include "cloud/device_settings.h"

#include "toolkit/error.h"
#include "utils/json_reader.h"

namespace quenmar {

namespace {

// The settings travel as a JSON document inside a JSON string. Null when there
// are none.
ordered_json decodedSettings(const ordered_json& entry) {
    // An absent settings member and a JSON null both count as no settings.
    const ordered_json& text = jsonMemberOrNull(entry, {"settings"});
    if (text.is_null())
        return nullptr;
    if (!text.is_string())
        throw toolkit::Error("The device's settings are not text");
    const std::string& inner = text.get_ref<const std::string&>();
    // The string's bytes are parsed as a JSON document of their own. A text holding null yields
    // null, which the caller treats as no settings.
    std::optional<ordered_json> settings = readJson(QByteArrayView(inner.data(), qsizetype(inner.size())));
    if (!settings)
        throw toolkit::Error("The device's settings are not JSON");
    if (!settings->is_null() && !settings->is_object())
        throw toolkit::Error("The device's settings are not an object");
    return std::move(*settings);
}

void appendKeys(const ordered_json& settings, const std::string& selection, QStringList& keys) {
    const ordered_json& items = jsonMemberOrNull(settings, {selection});
    if (items.is_null())
        return;
    if (!items.is_array())
        throw toolkit::Error(QStringLiteral("The selection %1 is not a list").arg(QString::fromStdString(selection)));
    for (const ordered_json& item : items) {
        const ordered_json& key = jsonMemberOrNull(item, {"key"});
        if (!key.is_string())
            throw toolkit::Error(
                QStringLiteral("An item of %1 has no text key").arg(QString::fromStdString(selection)));
        keys.append(QString::fromStdString(key.get<std::string>()));
    }
}

}  // namespace

DeviceSettings DeviceSettings::fromJson(const QString& deviceKey, const ordered_json& deviceList) {
    if (!deviceList.is_object())
        throw toolkit::Error("The device list answer is not an object");
    DeviceSettings settings;
    const ordered_json& entries = jsonMemberOrNull(deviceList, {"_embedded", "rel:devices"});
    if (entries.is_null())
        return settings;
    if (!entries.is_array())
        throw toolkit::Error("The device list is not a list");
    for (const ordered_json& entry : entries) {
        // A device_key that is missing or not text reads as absent and never equals deviceKey.
        if (parse<QString>(entry, "device_key") != deviceKey)
            continue;
        const ordered_json decoded = decodedSettings(entry);
        if (!decoded.is_null())
            settings.apply(decoded);
        // The links are read even when the settings are null. An entry without "_links" gives
        // null, which DeviceLinks::fromJson rejects.
        settings.links = DeviceLinks::fromJson(jsonMemberOrNull(entry, {"_links"}));
    }
    return settings;
}

void DeviceSettings::apply(const ordered_json& settings) {
    // value_or keeps the default true, or an earlier entry's value, when the flag is missing or
    // does not read as a bool.
    igcUpload = parse<bool>(settings, "igcUpload").value_or(igcUpload);
    cupDownload = parse<bool>(settings, "cupDownload").value_or(cupDownload);
    // Keys are appended, not replaced. Two matching entries that each select "a" leave ["a", "a"].
    appendKeys(settings, "selectedKivaraMaps", selectedMaps);
    appendKeys(settings, "selectedWeatherMaps", selectedWeatherMaps);
}

}  // namespace quenmar
