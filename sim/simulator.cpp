/*
 * Builds the shared State, optionally a certificate authority with one TLS identity, then starts
 * every HTTP server and the SMTP server. Each server's base URL is stored in State under its name
 * and under each of its servers.json keys, and servers.json is written last, once all of them
 * listen. stop tells State first, and the destructor calls it.
 */
#include "sim/simulator.h"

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
#include "sim/whole_file.h"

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

int portOf(const SimulatorOptions& options, const std::string& server) {
    const auto found = options.ports.find(server);
    // A server missing from options.ports gets 0.
    return found == options.ports.end() ? 0 : found->second;
}

// The state folder exists before anything is kept in it.
const std::filesystem::path& created(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

// Without credentials in the options, Credentials::keptIn reads credentials.json in the state
// folder; created() makes the folder exist first, since members are initialised before the body
// runs.
Simulator::Simulator(SimulatorOptions options)
    : state_(std::make_unique<State>(std::move(options.content),
                                     options.credentials
                                         ? *options.credentials
                                         : Credentials::keptIn(created(options.stateDir) / "credentials.json"),
                                     std::filesystem::absolute(options.stateDir) / "files")) {
    std::filesystem::create_directories(options.stateDir);
    serversFile_ = std::filesystem::absolute(options.stateDir / "servers.json");
    // Cloud grants are kept in the state folder so a restart keeps sign-ins.
    state_->cloud().keepGrantsIn(options.stateDir / "cloud-grants.json");

    std::optional<CertificateAuthority> authority;
    if (options.tls) {
        // Without an authority file a new authority is made each run; with one, it is kept in that
        // file.
        if (options.authorityFile.empty())
            authority.emplace();
        else
            authority.emplace(CertificateAuthority::keptIn(options.authorityFile));
        identity_ = authority->issue("localhost", "DNS:localhost,IP:127.0.0.1");
        caFile_ = std::filesystem::absolute(options.stateDir / "ca.pem");
        WholeFile::write(caFile_, authority->identity().certificatePem());
    }

    servers_ = makeServers(*state_);
    std::map<std::string, std::string> addresses;
    for (const auto& server : servers_) {
        // serverIdentity() is null for plain HTTP; each server's URL is recorded as it starts, and
        // each of its config keys maps to that URL.
        server->start(serverIdentity(), portOf(options, server->name()));
        state_->setUrl(server->name(), server->url());
        for (const std::string& key : server->configKeys())
            addresses[key] = server->url();
    }
    smtp_ = std::make_unique<SmtpServer>(*state_);
    smtp_->start(serverIdentity(), portOf(options, "smtp"));
    state_->setUrl("smtp", smtp_->url());
    // The published mail configuration names this SMTP server unless a test chose another.
    state_->updateContent([this](MakerContent& content) {
        auto& configuration = content.mailConfiguration;
        if (configuration.contains("url") && configuration["url"].is_null())
            configuration["url"] = "localhost";
        if (configuration.contains("port") && configuration["port"].is_null())
            configuration["port"] = smtp_->port();
    });
    // Under plain HTTP caFile_ is empty, so servers.json gets no ca_certificate.
    ServersFile::write(serversFile_, ServersFile::document(addresses, state_->credentials(), caFile_.string()));
}

Simulator::~Simulator() { stop(); }

std::vector<std::string> Simulator::serverNames() {
    // A throwaway State lets the servers be constructed only to read their names; none is started.
    State unused(MakerContent{}, Credentials{}, {});
    std::vector<std::string> names;
    for (const auto& server : makeServers(unused))
        names.push_back(server->name());
    names.push_back("smtp");
    return names;
}

std::map<std::string, int> Simulator::ports() const {
    std::map<std::string, int> ports;
    for (const auto& server : servers_)
        ports[server->name()] = server->port();
    ports["smtp"] = smtp_->port();
    return ports;
}

std::string Simulator::url(const std::string& server) const {
    const std::string url = state_->url(server);
    // An empty URL in State means no server has that name.
    if (url.empty())
        throw std::invalid_argument("no simulated server named " + server);
    return url;
}

void Simulator::stop() {
    // State is told first, then each HTTP server stops, then SMTP if it was created.
    state_->stopping();
    for (const auto& server : servers_)
        server->stop();
    if (smtp_)
        smtp_->stop();
}

}  // namespace quenmar::sim
