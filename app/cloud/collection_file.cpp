/*
 * Reads one collection file from JSON and decides whether it is a waypoint file.
 */
#include "cloud/collection_file.h"

namespace quenmar {

std::optional<CollectionFile> CollectionFile::fromJson(const ordered_json& item) {
    std::optional<QString> id = parse<QString>(item, "id");
    if (!id)
        return std::nullopt;
    return CollectionFile{std::move(*id), parse<QString>(item, "uri"), parse<QString>(item, "format")};
}

bool CollectionFile::isWaypointFile() const {
    // A format of "text/plain" with uri "a.cup" still passes. The same file without a uri does
    // not.
    return !format || *format == QLatin1String("application/vnd.waypoint.cup") ||
           (uri && uri->endsWith(QLatin1String(".cup")));
}

}  // namespace quenmar
