/*
 * Serves the simulated account API. The token route goes to the token endpoint. The three read
 * routes are wrapped in BearerCheck::guard, whose handlers receive the check and the cloud
 * content. Replies are JSON with _links, built from this server's url() and, for devices, from the
 * maps and frontend addresses held in State.
 */
#include "sim/account_server.h"

#include "sim/bad_request.h"
#include "sim/bearer_check.h"
#include "utils/hashids.h"

namespace quenmar::sim {

namespace {

nlohmann::ordered_json link(const std::string& href) { return {{"href", href}}; }

// Sends a device's upload and download flags and its map choices as one JSON text. Each selected
// name becomes {"key": name}, so maps {"a","b"} give [{"key":"a"},{"key":"b"}], and ordered_json
// keeps the fields in the order written.
std::string settingsText(const CloudDevice& device) {
    const auto selection = [](const std::vector<std::string>& keys) {
        auto items = nlohmann::ordered_json::array();
        for (const std::string& key : keys)
            items.push_back({{"key", key}});
        return items;
    };
    const nlohmann::ordered_json settings = {
        {"igcUpload", device.igcUpload},
        {"cupDownload", device.cupDownload},
        {"selectedKivaraMaps", selection(device.selectedMaps)},
        {"selectedWeatherMaps", selection(device.selectedWeatherMaps)},
    };
    return settings.dump();
}

}  // namespace

// The routes capture this, so they use this server's tokens_ and url() for as long as the server
// lives.
AccountServer::AccountServer(State& state) : HttpServer("account", state), tokens_(state) {
    post("/oauth2/token", [this](const httplib::Request& request) { return tokens_.answer(request); });
    get("/v1/accounts/me",
        BearerCheck::guard(state.cloud(), [this](const auto&, const BearerCheck& check, const auto&) {
            return account(*check.account());
        }));
    get("/v1/accounts/me/integrations",
        BearerCheck::guard(state.cloud(), [](const auto& request, const BearerCheck& check, const auto&) {
            return integrations(request, *check.account());
        }));
    get("/v1/accounts/me/devices",
        BearerCheck::guard(state.cloud(), [this](const auto&, const BearerCheck& check, const auto& content) {
            return devices(*check.account(), content);
        }));
}

Reply AccountServer::account(const CloudAccount& account) const {
    const Credentials& credentials = state().credentials();
    // Salt and alphabet are ASCII.
    const auto wide = [](const std::string& text) { return std::u32string(text.begin(), text.end()); };
    // The numeric account id is turned into text by Hashids, using the configured salt, minimum
    // length and alphabet. std::stoul throws when the minimum length is not a number, and
    // narrowing the result back copies each code point into one char.
    const std::u32string id = Hashids(wide(credentials.hashidsSalt), std::stoul(credentials.hashidsMinLength),
                                      wide(credentials.hashidsAlphabet))
                                  .encode({account.id});
    // The integrations link carries v=2, the only version that integrations() accepts.
    return Reply::json({
        {"id", std::string(id.begin(), id.end())},
        {"email", account.email},
        {"first_name", account.firstName},
        {"last_name", account.lastName},
        {"_links",
         {
             {"self", link(url() + "/v1/accounts/me")},
             {"rel:devices", link(url() + "/v1/accounts/me/devices")},
             {"rel:integrations", link(url() + "/v1/accounts/me/integrations?v=2")},
         }},
    });
}

Reply AccountServer::integrations(const httplib::Request& request, const CloudAccount& account) {
    // A missing v gives an empty value here, so a request without a version is refused as well.
    if (request.get_param_value("v") != "2")
        throw BadRequest("Only version 2 of the integrations is served (v=2)");
    auto list = nlohmann::ordered_json::array();
    for (const CloudIntegration& integration : account.integrations) {
        list.push_back({
            {"type", integration.type},
            {"provider", integration.provider},
            {"username", integration.username},
            {"response", integration.response},
        });
    }
    return Reply::json({{"integrations", list}});
}

Reply AccountServer::devices(const CloudAccount& account, const CloudContent& content) const {
    auto list = nlohmann::ordered_json::array();
    // Only devices whose account equals this account's id are listed, and total counts those
    // listed, not every device in the content.
    for (const CloudDevice& device : content.devices) {
        if (device.account == account.id)
            list.push_back(this->device(device));
    }
    return Reply::json({
        {"total", list.size()},
        {"_embedded", {{"rel:devices", list}}},
        {"_links", {{"self", link(url() + "/v1/accounts/me/devices")}}},
    });
}

nlohmann::ordered_json AccountServer::device(const CloudDevice& device) const {
    // The maps and weather links share the maps server's address, while the frontend link escapes
    // the device key as a query parameter.
    const std::string maps = state().url("maps");
    // Stored raw settings are sent unchanged. Otherwise settings is the string from settingsText,
    // a JSON text rather than an object.
    return {
        {"device_key", device.key},
        {"settings", device.rawSettings ? *device.rawSettings : nlohmann::ordered_json(settingsText(device))},
        {"_links",
         {
             {"rel:uri_frontend",
              link(state().url("frontend") + "/devices/" + httplib::detail::encode_query_param(device.key))},
             {"rel:uri_maps", link(maps + "/v1/catalogues/maps")},
             {"rel:uri_weather", link(maps + "/v1/catalogues/weather")},
         }},
    };
}

}  // namespace quenmar::sim
