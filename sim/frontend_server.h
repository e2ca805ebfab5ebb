#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The cloud service's web front end, as far as a browser sees it from the app:
// the pairing page, whose opening pairs the device with the browser's account,
// and each device's settings page.
class FrontendServer : public HttpServer {
public:
    explicit FrontendServer(State& state);
    std::vector<std::string> configKeys() const override { return {"cloud_frontend_url"}; }

private:
    Reply pairingPage(const httplib::Request& request) const;
    Reply devicePage(const httplib::Request& request) const;
};

}  // namespace quenmar::sim
