#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The maker's content cache server: the airport archive with its digest, and the
// two airspace lists with the files they name.
class CacheServer : public HttpServer {
public:
    explicit CacheServer(State& state);
    std::vector<std::string> configKeys() const override { return {"cache_url"}; }

private:
    Reply airspaceFile(const std::vector<std::string> MakerContent::*list, const std::string& path) const;
};

}  // namespace quenmar::sim
