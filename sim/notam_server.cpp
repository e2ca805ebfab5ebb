/*
 * Serves a NOTAM descriptor and the NOTAM files it points at. descriptor checks the PFMSKey header
 * against the simulator's credentials, then the query, then looks the user up in the current cloud
 * content. It answers with JSON whose URL points at the file route. file finds the user whose
 * "<userid>.cub" equals the requested name and serves that user's file.
 */
#include "sim/notam_server.h"

#include <ctime>

#include "sim/bad_request.h"
#include "sim/path_segments.h"

namespace quenmar::sim {

namespace {

// UTC time 24 hours from now as "YYYY-MM-DDTHH:MM:SSZ"; computed on each request, so a user
// without a fixed expiry always looks valid for another day.
std::string dayFromNow() {
    const std::time_t expiry = std::time(nullptr) + 24 * 60 * 60;
    std::tm utc{};
    gmtime_r(&expiry, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string fileName(const NotamUser& user) { return user.userid + ".cub"; }

}  // namespace

NotamServer::NotamServer(State& state) : HttpServer("notam", state) {
    get("/gpsaerodataapi.asp", [this](const httplib::Request& request) { return descriptor(request); });
    get("/notams/[^/]+", [this](const httplib::Request& request) { return file(request); });
}

Reply NotamServer::descriptor(const httplib::Request& request) const {
    // The key is checked before the query, so a wrong key gets 403 even when the query is
    // malformed.
    if (request.get_header_value("PFMSKey") != state().credentials().notamKey)
        return Reply::json({{"error", "Missing or wrong PFMSKey"}}, 403);
    // httplib's get_param_value gives an empty string for a missing "c", so that case fails this
    // check as well.
    if (!request.has_param("u") || request.get_param_value("c") != "DO")
        throw BadRequest("The query needs u=<user> and c=DO");
    const auto content = state().cloud().content();
    const NotamUser* user = content->notamUser(request.get_param_value("u"));
    if (!user)
        return Reply::json({{"error", "Unknown user"}}, 404);
    return Reply::json({
        {"userid", user->userid},
        {"download", user->download},
        {"URL", url() + "/notams/" + fileName(*user)},
        {"expires", user->expires.empty() ? dayFromNow() : user->expires},
    });
}

Reply NotamServer::file(const httplib::Request& request) const {
    // The segment must equal userid plus ".cub" exactly; the first matching user wins.
    const std::string name = PathSegments::at(request.path, 1);
    // Held for the loop: an update of the cloud replaces the content meanwhile.
    const auto content = state().cloud().content();
    for (const NotamUser& user : content->notamUsers) {
        if (name == fileName(user))
            return Reply::file(state().files().body(user.file, request.path));
    }
    return Reply::error(404, "No such NOTAM file");
}

}  // namespace quenmar::sim
