/*
 * Accepts device status reports POSTed to /api/devices. A report must arrive as text/plain or
 * application/json, parse as a JSON object, carry id, statusId, statusValue and lastUpdate with
 * the right types, and name a statusId from the fixed list. A report that passes is stored whole
 * in the shared State and answered with an empty JSON object; a wrong type gives 415 and every
 * other rejection throws BadRequest.
 */
#include "sim/device_status_server.h"

#include <algorithm>
#include <array>

#include "sim/bad_request.h"

namespace quenmar::sim {

namespace {

constexpr std::array<std::string_view, 10> statusIds = {
    "UPDATING_FIRMWARE", "UPDATING_AIRSPACE", "UPDATING_AIRFIELDS", "LOGGED_IN", "DOWNLOADING_COLLECTIONS",
    "UPLOADING_FLIGHTS", "DOWNLOADING_MAPS",  "DOWNLOADING_NOTAM",  "PAIRED",    "DOWNLOADING_WEATHER",
};

bool acceptedType(const std::string& contentType) {
    // Parameters after ';' are dropped, so "application/json; charset=utf-8" is compared as
    // "application/json"; the comparison is case-sensitive.
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type == "text/plain" || type == "application/json";
}

}  // namespace

DeviceStatusServer::DeviceStatusServer(State& state) : HttpServer("status", state) {
    post("/api/devices", [this](const httplib::Request& request) { return report(request); });
}

Reply DeviceStatusServer::report(const httplib::Request& request) const {
    if (!acceptedType(request.get_header_value("Content-Type")))
        return Reply::error(415, "Send the report as text/plain or application/json");
    // With exceptions off, malformed JSON yields a discarded value instead of throwing.
    const auto report = nlohmann::ordered_json::parse(request.body, nullptr, false);
    if (report.is_discarded() || !report.is_object())
        throw BadRequest("The report is not a JSON object");
    // The report is const, and the const operator[] must not be used with a missing key, so absent
    // members become null through the contains check.
    const auto member = [&](const char* name) {
        return report.contains(name) ? report[name] : nlohmann::ordered_json();
    };
    const auto status = member("statusId");
    const auto value = member("statusValue");
    // A missing statusValue also reads as null, so the separate contains check is what makes the
    // member required while still allowing a null value.
    if (!member("id").is_string() || !status.is_string() || !member("lastUpdate").is_number_integer() ||
        !(value.is_null() || value.is_number_integer()) || !report.contains("statusValue"))
        throw BadRequest("The report needs id, statusId, statusValue and lastUpdate");
    // The match is exact and case-sensitive against the ten names above.
    if (std::ranges::find(statusIds, status.get<std::string>()) == statusIds.end())
        throw BadRequest("Unknown statusId");
    // The report is stored as sent, including any members beyond the four checked.
    state().addStatusReport(report);
    return Reply::json(nlohmann::ordered_json::object());
}

}  // namespace quenmar::sim
