#include "sim/simulator.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "sim/account_server.h"
#include "sim/assets_server.h"
#include "sim/cache_server.h"
#include "sim/certificate_authority.h"
#include "sim/device_status_server.h"
#include "sim/download_server.h"
#include "sim/flight_server.h"
#include "sim/frontend_server.h"
#include "sim/help_server.h"
#include "sim/map_server.h"
#include "sim/notam_server.h"
#include "sim/servers_file.h"
#include "sim/web_server.h"

namespace quenmar::sim {

namespace {

// Every server of the simulator; a new one is added here.
std::vector<std::unique_ptr<HttpServer>> makeServers(State& state) {
    std::vector<std::unique_ptr<HttpServer>> servers;
    servers.push_back(std::make_unique<DownloadServer>(state));
    servers.push_back(std::make_unique<CacheServer>(state));
    servers.push_back(std::make_unique<WebServer>(state));
    servers.push_back(std::make_unique<HelpServer>(state));
    servers.push_back(std::make_unique<DeviceStatusServer>(state));
    servers.push_back(std::make_unique<AccountServer>(state));
    servers.push_back(std::make_unique<AssetsServer>(state));
    servers.push_back(std::make_unique<MapServer>(state));
    servers.push_back(std::make_unique<FlightServer>(state));
    servers.push_back(std::make_unique<FrontendServer>(state));
    servers.push_back(std::make_unique<NotamServer>(state));
    return servers;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

Simulator::Simulator(SimulatorOptions options)
    : state_(std::make_unique<State>(std::move(options.content),
                                     options.credentials ? *options.credentials : Credentials::generate(),
                                     std::filesystem::absolute(options.stateDir) / "files")) {
    std::filesystem::create_directories(options.stateDir);
    serversFile_ = std::filesystem::absolute(options.stateDir / "servers.json");

    std::optional<CertificateAuthority> authority;
    if (options.tls) {
        authority.emplace();
        identity_ = authority->issue("localhost", "DNS:localhost,IP:127.0.0.1");
        caFile_ = std::filesystem::absolute(options.stateDir / "ca.pem");
        writeText(caFile_, authority->identity().certificatePem());
    }

    servers_ = makeServers(*state_);
    std::map<std::string, std::string> addresses;
    for (const auto& server : servers_) {
        server->start(serverIdentity());
        state_->setUrl(server->name(), server->url());
        for (const std::string& key : server->configKeys())
            addresses[key] = server->url();
    }
    smtp_ = std::make_unique<SmtpServer>(*state_);
    smtp_->start(serverIdentity());
    state_->setUrl("smtp", smtp_->url());
    // The published mail configuration names this SMTP server unless a test chose another.
    state_->updateContent([this](MakerContent& content) {
        auto& configuration = content.mailConfiguration;
        if (configuration.contains("url") && configuration["url"].is_null())
            configuration["url"] = "localhost";
        if (configuration.contains("port") && configuration["port"].is_null())
            configuration["port"] = smtp_->port();
    });
    ServersFile::write(serversFile_, ServersFile::document(addresses, state_->credentials(), caFile_.string()));
}

Simulator::~Simulator() { stop(); }

std::string Simulator::url(const std::string& server) const {
    const std::string url = state_->url(server);
    if (url.empty())
        throw std::invalid_argument("no simulated server named " + server);
    return url;
}

void Simulator::stop() {
    state_->stopping();
    for (const auto& server : servers_)
        server->stop();
    if (smtp_)
        smtp_->stop();
}

}  // namespace quenmar::sim
