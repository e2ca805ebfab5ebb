#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The maker's web server: the version table, the news feed and the pages the
// app opens in the browser.
class WebServer : public HttpServer {
public:
    explicit WebServer(State& state);
    std::vector<std::string> configKeys() const override { return {"web_url"}; }
};

}  // namespace quenmar::sim
