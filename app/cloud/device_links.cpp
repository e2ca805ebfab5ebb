/*
 * Reads the three device links from a "_links" object, each from the href of its relation.
 */
#include "cloud/device_links.h"

#include "toolkit/error.h"

namespace quenmar {

DeviceLinks DeviceLinks::fromJson(const ordered_json& json) {
    if (!json.is_object())
        throw toolkit::Error("The device's links are not an object");
    DeviceLinks links;
    links.frontend = getJsonValue<QString>(json, {"rel:uri_frontend", "href"});
    links.maps = getJsonValue<QString>(json, {"rel:uri_maps", "href"});
    links.weather = getJsonValue<QString>(json, {"rel:uri_weather", "href"});
    return links;
}

}  // namespace quenmar
