#pragma once

#include "cloud/map_record.h"

namespace quenmar {

// An entry of the terrain-map catalogue; its file is the key with ".tdb".
class KivaraMap : public MapRecord {
public:
    static inline const QString suffix = QStringLiteral(".tdb");

    static KivaraMap fromJson(const ordered_json& feature) { return KivaraMap(feature); }

private:
    explicit KivaraMap(const ordered_json& feature) : MapRecord(feature, suffix) {}
};

}  // namespace quenmar
