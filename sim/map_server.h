#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

struct CloudMap;

// The cloud service's map and weather-map catalogues (GeoJSON feature
// collections, no authorisation) and the map files they point at, with HEAD
// and byte ranges. The device list links each device to the two catalogues.
class MapServer : public HttpServer {
public:
    explicit MapServer(State& state);
    // Reached only through the device list's links.
    std::vector<std::string> configKeys() const override { return {}; }

private:
    Reply catalogue(const std::vector<CloudMap>& maps, const std::string& folder, const std::string& suffix) const;
    Reply file(const std::vector<CloudMap>& maps, const httplib::Request& request, const std::string& suffix) const;
};

}  // namespace quenmar::sim
