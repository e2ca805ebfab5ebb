#pragma once

#include <QString>
#include <optional>

#include "utils/json_utils.h"

namespace quenmar {

// One entry of a map catalogue (a GeoJSON feature): the map's key, the address of
// its file and the file's size in bytes.
class MapRecord {
public:
    QString key;
    QString url;
    // Absent when the catalogue does not give it.
    std::optional<qint64> size;

    // The key followed by the kind's suffix, as it stands: whether it may name a
    // file is for the caller to check.
    QString filename() const { return key + suffix_; }

protected:
    // From the feature's "properties", key and address read as text. Raises when the
    // properties are missing, the key or the address is missing or null, or the size
    // is there but not an integer.
    MapRecord(const ordered_json& feature, QString suffix);

private:
    QString suffix_;
};

}  // namespace quenmar
