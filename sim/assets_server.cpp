/*
 * Serves an account's collections, a collection's files and a file's bytes. Each route is guarded
 * by BearerCheck, and its handler gets the token's account. Ids come from path segment 2 through
 * PathSegments::at. Bad query values throw BadRequest, while a foreign account gives 403 and an
 * unknown id gives 404, both as JSON errors. Collections come in pages set by page and limit.
 * Embedded lists are keyed by relation names built from this server's address.
 */
#include "sim/assets_server.h"

#include <algorithm>
#include <charconv>

#include "sim/bad_request.h"
#include "sim/bearer_check.h"
#include "sim/path_segments.h"

namespace quenmar::sim {

namespace {

nlohmann::ordered_json link(const std::string& href) { return {{"href", href}}; }

// A whole-number query parameter; absent gives the fallback.
std::size_t number(const httplib::Request& request, const char* name, std::size_t fallback) {
    if (!request.has_param(name))
        return fallback;
    const std::string text = request.get_param_value(name);
    std::size_t value = 0;
    // For a size_t, from_chars takes digits only, so "-1", "+3", " 5" and "5x" are refused. A
    // value beyond size_t's range is refused as well.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw BadRequest(std::string("\"") + name + "\" must be a whole number");
    return value;
}

// The asset type that a query "type:<name>" asks for; empty for every type.
std::string askedType(const httplib::Request& request) {
    if (!request.has_param("q"))
        return {};
    const std::string query = request.get_param_value("q");
    if (!query.starts_with("type:"))
        throw BadRequest("Only queries of the form type:<name> are served");
    // "type:route" gives "route"; "type:" gives an empty text, which then matches every type.
    return query.substr(5);
}

const CloudCollection* collectionOf(const CloudAccount& account, const std::string& id) {
    for (const CloudCollection& collection : account.collections) {
        if (collection.id == id)
            return &collection;
    }
    return nullptr;
}

}  // namespace

AssetsServer::AssetsServer(State& state) : HttpServer("assets", state) {
    get("/v1/accounts/[^/]+/assets",
        BearerCheck::guard(state.cloud(), [this](const auto& request, const BearerCheck& check, const auto&) {
            return collections(request, *check.account());
        }));
    get("/v1/assets/[^/]+/files",
        BearerCheck::guard(state.cloud(), [this](const auto& request, const BearerCheck& check, const auto&) {
            return files(request, *check.account());
        }));
    get("/v1/files/[^/]+/data",
        BearerCheck::guard(state.cloud(), [](const auto& request, const BearerCheck& check, const auto&) {
            return data(request, *check.account());
        }));
}

std::string AssetsServer::relation(const std::string& name) const {
    const std::string address = url();
    return "http" + address.substr(address.find("://")) + "/rel/" + name;
}

Reply AssetsServer::collections(const httplib::Request& request, const CloudAccount& account) const {
    // The account id in the path must be the token's own account.
    if (PathSegments::at(request.path, 2) != std::to_string(account.id))
        return Reply::json({{"error", "forbidden"}, {"error_description", "Not the token's account"}}, 403);
    // A missing share parameter is accepted; only a value other than "my" is refused.
    if (request.has_param("share") && request.get_param_value("share") != "my")
        throw BadRequest("Only share=my is served");
    // Pages count from 0. limit defaults to maxPageSize and must lie between 1 and maxPageSize.
    const std::size_t page = number(request, "page", 0);
    const std::size_t limit = number(request, "limit", maxPageSize);
    if (limit == 0 || limit > maxPageSize)
        throw BadRequest("\"limit\" must lie between 1 and 100");

    const std::string type = askedType(request);
    std::vector<const CloudCollection*> matching;
    for (const CloudCollection& collection : account.collections) {
        if (type.empty() || collection.type == type)
            matching.push_back(&collection);
    }
    // Bounded first, so that a huge page number cannot wrap around.
    const std::size_t first = std::min(page, matching.size()) * limit;
    auto items = nlohmann::ordered_json::array();
    // With 5 matches and a limit of 2, page 0 gives items 0 and 1 with a next link, and page 2
    // gives item 4 with none. Page 9 starts at min(9,5)*2 = 10 and gives no items.
    for (std::size_t i = first; i < matching.size() && i < first + limit; ++i)
        items.push_back(collection(*matching[i]));

    // The links always carry q=type:<type>, even when the type is empty ("q=type:"), which
    // askedType then reads as every type.
    const std::string base = url() + "/v1/accounts/" + std::to_string(account.id) + "/assets?share=my&q=type:" + type +
                             "&limit=" + std::to_string(limit) + "&page=";
    nlohmann::ordered_json links = {{"self", link(base + std::to_string(page))}};
    if (first + limit < matching.size())
        links["next"] = link(base + std::to_string(page + 1));
    return Reply::json({
        {"total", matching.size()},
        {"page", page},
        {"limit", limit},
        {"_embedded", {{relation("assets"), items}}},
        {"_links", links},
    });
}

nlohmann::ordered_json AssetsServer::collection(const CloudCollection& collection) const {
    nlohmann::ordered_json item = {{"id", collection.id}, {"name", collection.name}, {"type", collection.type}};
    // Dates are added only when the collection has them.
    if (collection.createdAt)
        item["created_at"] = *collection.createdAt;
    if (collection.updatedAt)
        item["updated_at"] = *collection.updatedAt;
    item["_links"] = {
        {"self", link(url() + "/v1/assets/" + collection.id)},
        {relation("files"), link(url() + "/v1/assets/" + collection.id + "/files")},
    };
    return item;
}

Reply AssetsServer::files(const httplib::Request& request, const CloudAccount& account) const {
    const CloudCollection* collection = collectionOf(account, PathSegments::at(request.path, 2));
    if (!collection)
        return Reply::json({{"error", "not_found"}, {"error_description", "No such collection"}}, 404);
    auto items = nlohmann::ordered_json::array();
    for (const CloudFile& file : collection->files) {
        nlohmann::ordered_json item = {{"id", file.id}, {"uri", file.uri}};
        if (file.format)
            item["format"] = *file.format;
        // size is worked out from the stored bytes, not taken from a stored field.
        item["size"] = file.bytes.size();
        item["_links"] = {{"self", link(url() + "/v1/files/" + file.id + "/data")}};
        items.push_back(std::move(item));
    }
    return Reply::json({{"total", items.size()}, {"_embedded", {{relation("files"), items}}}});
}

Reply AssetsServer::data(const httplib::Request& request, const CloudAccount& account) {
    const std::string id = PathSegments::at(request.path, 2);
    // Files from all of the account's collections are searched by id alone, and the first match is
    // served.
    for (const CloudCollection& collection : account.collections) {
        for (const CloudFile& file : collection.files) {
            if (file.id == id)
                return Reply::file(file.bytes, file.format.value_or("application/octet-stream"));
        }
    }
    return Reply::json({{"error", "not_found"}, {"error_description", "No such file"}}, 404);
}

}  // namespace quenmar::sim
