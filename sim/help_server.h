#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The maker's help server: the two articles the app links to.
class HelpServer : public HttpServer {
public:
    explicit HelpServer(State& state);
    std::vector<std::string> configKeys() const override { return {"help_url"}; }
};

}  // namespace quenmar::sim
