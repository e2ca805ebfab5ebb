/*
 * Serves the cloud map and weather-map catalogues as GeoJSON, and the files they list. The
 * constructor registers four GET routes, and each handler reads the current cloud content from the
 * shared State on every request, so content updates show at once. catalogue builds one Feature per
 * map, with a URL that the matching file route accepts. file looks up the requested name as a key
 * plus suffix.
 */
#include "sim/map_server.h"

#include "sim/path_segments.h"

namespace quenmar::sim {

namespace {

// Closed GeoJSON ring in longitude-latitude order, going counterclockwise from the south-west
// corner, which is repeated at the end to close the polygon.
nlohmann::ordered_json outline(const CloudMap& map) {
    const auto corner = [](double lon, double lat) { return nlohmann::ordered_json::array({lon, lat}); };
    return {
        {"type", "Polygon"},
        {"coordinates",
         {{corner(map.west, map.south), corner(map.east, map.south), corner(map.east, map.north),
           corner(map.west, map.north), corner(map.west, map.south)}}},
    };
}

}  // namespace

MapServer::MapServer(State& state) : HttpServer("maps", state) {
    get("/v1/catalogues/maps",
        [this](const httplib::Request&) { return catalogue(this->state().cloud().content()->maps, "maps", ".tdb"); });
    get("/v1/catalogues/weather", [this](const httplib::Request&) {
        return catalogue(this->state().cloud().content()->weatherMaps, "weather", ".wdb");
    });
    get("/v1/maps/[^/]+", [this](const httplib::Request& request) {
        return file(this->state().cloud().content()->maps, request, ".tdb");
    });
    get("/v1/weather/[^/]+", [this](const httplib::Request& request) {
        return file(this->state().cloud().content()->weatherMaps, request, ".wdb");
    });
}

Reply MapServer::catalogue(const std::vector<CloudMap>& maps, const std::string& folder,
                           const std::string& suffix) const {
    auto features = nlohmann::ordered_json::array();
    for (const CloudMap& map : maps) {
        // For key "alps" under maps this gives "/v1/maps/alps.tdb", which the "/v1/maps/[^/]+"
        // route hands back to file().
        const std::string path = "/v1/" + folder + "/" + map.key + suffix;
        features.push_back({
            {"type", "Feature"},
            {"geometry", outline(map)},
            {"properties", {{"key", map.key}, {"name", map.name}, {"url", url() + path}, {"size", map.file.length()}}},
        });
    }
    Reply reply = Reply::json({{"type", "FeatureCollection"}, {"features", features}});
    reply.contentType = "application/geo+json; charset=utf-8";
    return reply;
}

Reply MapServer::file(const std::vector<CloudMap>& maps, const httplib::Request& request,
                      const std::string& suffix) const {
    // The segment must equal the key plus this route's suffix, so "alps" alone, or "alps.wdb" on
    // the maps route, gets 404; the first matching map wins.
    const std::string name = PathSegments::at(request.path, 2);
    for (const CloudMap& map : maps) {
        if (name == map.key + suffix)
            return Reply::file(state().files().body(map.file, request.path));
    }
    return Reply::error(404, "No such map");
}

}  // namespace quenmar::sim
