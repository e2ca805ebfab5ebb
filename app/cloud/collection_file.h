#pragma once

#include <QString>
#include <optional>

#include "utils/json_utils.h"

namespace quenmar {

// One file of a collection.
struct CollectionFile {
    QString id;
    std::optional<QString> uri;
    // A media type such as "application/vnd.waypoint.cup".
    std::optional<QString> format;

    // Null when item is not an object or lacks "id": such an item is skipped.
    static std::optional<CollectionFile> fromJson(const ordered_json& item);

    // A waypoint file: without a format, of the waypoint type, or whose address ends
    // in ".cup". A file of another type without an address is none.
    bool isWaypointFile() const;
};

}  // namespace quenmar
