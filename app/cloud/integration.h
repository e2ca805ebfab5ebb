#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "cloud/integration_type.h"
#include "utils/json_utils.h"

namespace quenmar {

// One connection of an account with an outside service.
struct Integration {
    // Null for a kind this app does not know; such an integration still counts.
    const IntegrationType* type = nullptr;
    // The user's name at the outside service.
    std::optional<QString> username;
    // The service's own data about the integration, as text.
    std::optional<QString> response;

    // Null when item is not an object or its "type" or "provider" is not text.
    static std::optional<Integration> fromJson(const ordered_json& item);
    // The readable items of the list "integrations" of an answer, in order;
    // absent when the answer has no such list.
    static std::optional<std::vector<Integration>> listFromJson(const ordered_json& answer);
};

}  // namespace quenmar
