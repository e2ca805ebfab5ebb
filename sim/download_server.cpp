/*
 * Serves the download host from the current content in State: a fixed route for the web address
 * document, one for the enciphered mail configuration, and a catch-all for published files. The
 * two fixed routes are registered before the catch-all so that their paths reach their own
 * handlers.
 */
#include "sim/download_server.h"

#include "sim/mail_cipher.h"
#include "sim/maker_paths.h"

namespace quenmar::sim {

DownloadServer::DownloadServer(State& state) : HttpServer("download", state) {
    get(std::string(MakerPaths::uriStore), [this](const auto&) { return uriStore(); });
    get(std::string(MakerPaths::mailConfiguration), [this](const auto&) { return mailConfiguration(); });
    get("/.*", [this](const httplib::Request& request) { return file(request.path); });
}

Reply DownloadServer::uriStore() const {
    const auto content = state().content();
    // Content may supply its own document, which is sent as given; otherwise the links are built
    // from the simulated servers' current addresses.
    if (content->uriStore)
        return Reply::json(*content->uriStore);
    const std::string download = state().url("download");
    const std::string web = state().url("web");
    const std::string help = state().url("help");
    return Reply::json({
        {"installer_on_windows", download + std::string(MakerPaths::windowsInstaller)},
        {"installer_on_mac", web + std::string(MakerPaths::productPage)},
        {"pairing_info", web + std::string(MakerPaths::pairingArticle)},
        {"mail_info", download + std::string(MakerPaths::mailConfiguration)},
        {"help_info", help + std::string(MakerPaths::connectionArticle)},
        {"repair_info", help + std::string(MakerPaths::firmwareArticle)},
    });
}

Reply DownloadServer::mailConfiguration() const {
    const Credentials& credentials = state().credentials();
    const std::string document = state().content()->mailConfiguration.dump();
    // The configuration is serialised compactly and enciphered with the key and IV in the
    // credentials, so only an app holding the same credentials can read it.
    return Reply::file(MailCipher::encrypt(document, credentials.mailKey, credentials.mailIv));
}

Reply DownloadServer::file(const std::string& path) const {
    const auto content = state().content();
    // Published files are looked up by the exact request path; anything unlisted gets 404.
    const auto found = content->downloads.find(path);
    if (found == content->downloads.end())
        return Reply::error(404, "Not found");
    // The request path goes along because generated content without its own seed takes its seed
    // from that path.
    return Reply::file(state().files().body(found->second, path));
}

}  // namespace quenmar::sim
