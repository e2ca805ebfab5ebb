/*
 * Converts the NOTAM descriptor between JSON and Notam. Only "URL" is required, and toJson writes
 * every key, with null for an absent value.
 */
#include "cloud/notam.h"

#include "toolkit/error.h"

namespace quenmar {

namespace {

// An absent value becomes JSON null rather than a missing key.
ordered_json orNull(const std::optional<QString>& text) { return text ? ordered_json(*text) : ordered_json(); }

ordered_json orNull(const std::optional<DateTime>& time) {
    return time ? ordered_json(time->toIsoString()) : ordered_json();
}

}  // namespace

Notam Notam::fromJson(const ordered_json& json) {
    if (!json.is_object())
        throw toolkit::Error("The NOTAM descriptor is not an object");
    // "URL" is read directly, not through getJsonValue, so a number or null there raises instead
    // of being turned into text.
    const auto url = json.find("URL");
    if (url == json.end() || !url->is_string())
        throw toolkit::Error("The NOTAM descriptor has no text \"URL\"");
    Notam notam;
    notam.userid = getJsonValue<QString>(json, {"userid"});
    notam.download = getJsonValue<QString>(json, {"download"});
    notam.url = QString::fromStdString(url->get<std::string>());
    notam.expires = parse<DateTime>(json, "expires");
    notam.created = parse<DateTime>(json, "created");
    return notam;
}

ordered_json Notam::toJson() const {
    return {{"userid", orNull(userid)},
            {"download", orNull(download)},
            {"URL", url},
            {"expires", orNull(expires)},
            {"created", orNull(created)}};
}

}  // namespace quenmar
