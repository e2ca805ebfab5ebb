/*
 * Registers the cache server's GET routes, each reading the content snapshot afresh on every
 * request. The archive route zips the airport entries, and the digest route zips the same entries
 * again and digests that result. Both airspace routes go through airspaceFile with a pointer to
 * the list they serve, so only names in that list are answered.
 */
#include "sim/cache_server.h"

#include <algorithm>

#include "sim/airport_archive.h"
#include "sim/airspace_catalog.h"
#include "sim/maker_paths.h"

namespace quenmar::sim {

CacheServer::CacheServer(State& state) : HttpServer("cache", state) {
    get(std::string(MakerPaths::airportArchive), [this](const auto&) {
        return Reply::file(AirportArchive::zip(this->state().content()->airportEntries), "application/zip");
    });
    get(std::string(MakerPaths::airportDigest), [this](const auto&) {
        return Reply::text(AirportArchive::digestText(AirportArchive::zip(this->state().content()->airportEntries)));
    });
    get(std::string(MakerPaths::tavriAirspaceList),
        [this](const auto&) { return Reply::text(AirspaceCatalog::list(this->state().content()->tavriAirspaces)); });
    get(std::string(MakerPaths::drovoAirspaceList),
        [this](const auto&) { return Reply::text(AirspaceCatalog::list(this->state().content()->drovoAirspaces)); });
    get("/airspace/[^/]+",
        [this](const httplib::Request& request) { return airspaceFile(&MakerContent::tavriAirspaces, request.path); });
    get("/airspace/drovo/[^/]+",
        [this](const httplib::Request& request) { return airspaceFile(&MakerContent::drovoAirspaces, request.path); });
}

Reply CacheServer::airspaceFile(const std::vector<std::string> MakerContent::*list, const std::string& path) const {
    const auto content = state().content();
    // The name is the last path segment; both airspace routes contain a slash, so rfind always
    // finds one.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::vector<std::string>& names = (*content).*list;
    // A name missing from the chosen list is refused with 404, even if the other list or the
    // catalogue knows it.
    if (std::ranges::find(names, name) == names.end())
        return Reply::error(404, "Not found");
    // A file given in the content for that name is served in preference to the one the catalogue
    // makes.
    if (const auto given = content->airspaceFiles.find(name); given != content->airspaceFiles.end())
        return Reply::file(state().files().body(given->second, name));
    return Reply::file(AirspaceCatalog::file(name));
}

}  // namespace quenmar::sim
