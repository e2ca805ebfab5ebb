/*
 * Serves the browser-facing pages: the constructor routes a pairing path and a device path to two
 * handlers. Each handler reads the path segment after the prefix as a key, looks it up in the
 * cloud state and renders a one-paragraph HTML page with status 200 or 404. Opening a pairing page
 * is itself what completes the pairing, so this GET changes cloud state.
 */
#include "sim/frontend_server.h"

#include "sim/html_page.h"
#include "sim/path_segments.h"

namespace quenmar::sim {

namespace {

// HtmlPage::reply takes no status, so this sets one on the page it builds and lets one page
// builder serve both the found and the not-found answers.
Reply page(int status, const std::string& title, const std::string& paragraph) {
    Reply reply = HtmlPage::reply(title, paragraph);
    reply.status = status;
    return reply;
}

}  // namespace

FrontendServer::FrontendServer(State& state) : HttpServer("frontend", state) {
    get("/pair/[^/]+", [this](const httplib::Request& request) { return pairingPage(request); });
    get("/devices/[^/]+", [this](const httplib::Request& request) { return devicePage(request); });
}

Reply FrontendServer::pairingPage(const httplib::Request& request) const {
    // completePairing gives the paired device's key, or nothing when the token is unknown or no
    // account is signed in, as the 404 text says.
    const auto deviceKey = state().cloud().completePairing(PathSegments::at(request.path, 1));
    if (!deviceKey)
        return page(404, "Pairing failed", "This pairing link is unknown, or no account is signed in.");
    const auto content = state().cloud().content();
    // Relies on completePairing having just given the device an account; if no account record
    // matches that id, the page names "an account" instead of an email.
    const CloudAccount* account = content->account(*content->device(*deviceKey)->account);
    return page(200, "Device paired",
                "Device " + *deviceKey + " is now paired with " + (account ? account->email : "an account") + ".");
}

Reply FrontendServer::devicePage(const httplib::Request& request) const {
    const std::string key = PathSegments::at(request.path, 1);
    const auto content = state().cloud().content();
    const CloudDevice* device = content->device(key);
    // A device the cloud knows but that has no account counts as unknown, so unpaired keys get the
    // same 404 as missing ones.
    if (!device || !device->account)
        return page(404, "Unknown device", "No paired device has the key " + key + ".");
    return page(200, "Device settings", "Settings of device " + key + ".");
}

}  // namespace quenmar::sim
