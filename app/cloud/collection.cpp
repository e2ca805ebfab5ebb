/*
 * Reads one collection from a listing item. The id and name are required, and both times are
 * optional.
 */
#include "cloud/collection.h"

namespace quenmar {

std::optional<Collection> Collection::fromJson(const ordered_json& item) {
    std::optional<QString> id = parse<QString>(item, "id");
    std::optional<QString> name = parse<QString>(item, "name");
    // A missing time does not reject the item.
    if (!id || !name)
        return std::nullopt;
    return Collection{std::move(*id), std::move(*name), parse<DateTime>(item, "created_at"),
                      parse<DateTime>(item, "updated_at")};
}

}  // namespace quenmar
