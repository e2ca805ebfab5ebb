/*
 * Reads the account's "_links" object, keeping only the device-list address found under
 * "rel:devices" then "href".
 */
#include "cloud/links.h"

#include "toolkit/error.h"

namespace quenmar {

Links Links::fromJson(const ordered_json& json) {
    if (!json.is_object())
        throw toolkit::Error("The account's links are not an object");
    Links links;
    links.devices = getJsonValue<QString>(json, {"rel:devices", "href"});
    return links;
}

}  // namespace quenmar
