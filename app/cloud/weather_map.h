#pragma once

#include "cloud/map_record.h"

namespace quenmar {

// An entry of the weather-map catalogue; its file is the key with ".wdb".
class WeatherMap : public MapRecord {
public:
    static inline const QString suffix = QStringLiteral(".wdb");

    static WeatherMap fromJson(const ordered_json& feature) { return WeatherMap(feature); }

private:
    explicit WeatherMap(const ordered_json& feature) : MapRecord(feature, suffix) {}
};

}  // namespace quenmar
