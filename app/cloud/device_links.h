#pragma once

#include <QString>
#include <optional>

#include "cloud/authorizable_links.h"
#include "utils/json_utils.h"

namespace quenmar {

// The links of one device in the account's device list; each absent when its
// relation is missing.
class DeviceLinks : public AuthorizableLinks {
public:
    // The device's page on the service's web front end.
    std::optional<QString> frontend;
    // The map catalogue.
    std::optional<QString> maps;
    // The weather map catalogue.
    std::optional<QString> weather;

    // From the device entry's "_links" object; raises when it is not an object.
    static DeviceLinks fromJson(const ordered_json& json);
};

}  // namespace quenmar
