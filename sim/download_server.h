#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The maker's download server: installers and firmware files, the web address
// document, the enciphered support mail configuration.
class DownloadServer : public HttpServer {
public:
    explicit DownloadServer(State& state);
    std::vector<std::string> configKeys() const override { return {"download_url"}; }

private:
    Reply uriStore() const;
    Reply mailConfiguration() const;
    Reply file(const std::string& path) const;
};

}  // namespace quenmar::sim
