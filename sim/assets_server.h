#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

struct CloudAccount;
struct CloudCollection;

// The cloud assets server: an account's collections in pages, a collection's
// files and a file's data, for the token of a signed-in device. Embedded lists
// are keyed by link relations made from this server's own address.
class AssetsServer : public HttpServer {
public:
    static constexpr std::size_t maxPageSize = 100;

    explicit AssetsServer(State& state);
    std::vector<std::string> configKeys() const override { return {"cloud_api_url"}; }

    // "http://<this server's host>/rel/<name>", whatever the scheme it serves.
    std::string relation(const std::string& name) const;

private:
    Reply collections(const httplib::Request& request, const CloudAccount& account) const;
    Reply files(const httplib::Request& request, const CloudAccount& account) const;
    static Reply data(const httplib::Request& request, const CloudAccount& account);
    nlohmann::ordered_json collection(const CloudCollection& collection) const;
};

}  // namespace quenmar::sim
