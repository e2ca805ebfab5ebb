#include "cloud/map_record.h"

#include "toolkit/error.h"

namespace quenmar {

namespace {

// By the text rule of the JSON helpers: the number 5 gives "5".
QString text(const ordered_json& properties, const char* name) {
    const std::optional<QString> value = getJsonValue<QString>(properties, {name});
    if (!value)
        throw toolkit::Error(QStringLiteral("A catalogue entry has no \"%1\"").arg(QLatin1String(name)));
    return *value;
}

const ordered_json& propertiesOf(const ordered_json& feature) {
    if (!feature.is_object() || !feature.contains("properties") || !feature["properties"].is_object())
        throw toolkit::Error("A catalogue entry has no properties");
    return feature["properties"];
}

}  // namespace

MapRecord::MapRecord(const ordered_json& feature, QString suffix) : suffix_(std::move(suffix)) {
    const ordered_json& properties = propertiesOf(feature);
    key = text(properties, "key");
    url = text(properties, "url");
    size = getJsonValue<qint64>(properties, {"size"});  // raises for a size that is not an integer
}

}  // namespace quenmar
