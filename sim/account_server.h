#pragma once

#include "sim/http_server.h"
#include "sim/token_endpoint.h"

namespace quenmar::sim {

struct CloudAccount;
struct CloudDevice;

// The cloud account server: the token endpoint, and for a signed-in device the
// account (its id as a Hashids text), its integrations and its device list.
class AccountServer : public HttpServer {
public:
    explicit AccountServer(State& state);
    std::vector<std::string> configKeys() const override { return {"cloud_account_url"}; }

private:
    Reply account(const CloudAccount& account) const;
    Reply devices(const CloudAccount& account, const CloudContent& content) const;
    nlohmann::ordered_json device(const CloudDevice& device) const;
    static Reply integrations(const httplib::Request& request, const CloudAccount& account);

    TokenEndpoint tokens_;
};

}  // namespace quenmar::sim
