#pragma once

#include <QString>
#include <optional>

#include "cloud/authorizable_links.h"
#include "utils/json_utils.h"

namespace quenmar {

// The links of an account answer.
class Links : public AuthorizableLinks {
public:
    // Where the account's device list is read; absent when the relation is missing.
    std::optional<QString> devices;

    // From the account's "_links" object; raises when it is not an object.
    static Links fromJson(const ordered_json& json);
};

}  // namespace quenmar
