#pragma once

#include <QString>
#include <optional>

#include "utils/date_time.h"
#include "utils/json_utils.h"

namespace quenmar {

// One waypoint and task collection of an account.
struct Collection {
    QString id;
    QString name;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    // Null when item is not an object or lacks "id" or "name": such an item of a
    // listing is skipped. Times that do not read are absent.
    static std::optional<Collection> fromJson(const ordered_json& item);

    // The update time, or the creation time when there is none.
    std::optional<DateTime> remoteUpdatedAt() const { return updatedAt ? updatedAt : createdAt; }
};

}  // namespace quenmar
