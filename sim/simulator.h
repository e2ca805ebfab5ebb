#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/certificate_authority.h"
#include "sim/credentials.h"
#include "sim/http_server.h"
#include "sim/maker_content.h"
#include "sim/smtp_server.h"
#include "sim/state.h"

namespace quenmar::sim {

struct SimulatorOptions {
    // Receives ca.pem and servers.json; created when missing. What the service must
    // remember across a restart is kept here too: the credentials and the cloud's grants.
    std::filesystem::path stateDir;
    bool tls = true;  // false: plain HTTP, for quick tests
    MakerContent content = MakerContent::defaults();
    std::optional<Credentials> credentials;  // absent: the state folder's, made on its first run
    // The port of each server by name (see serverNames()); a free port for any other.
    std::map<std::string, int> ports;
    // Where the certificate authority is kept across runs; empty: a fresh one each run.
    std::filesystem::path authorityFile;
};

// Every outside server on loopback, started in-process. The constructor returns once
// all of them listen and servers.json is written; the destructor stops them. Started
// again on the same state folder, ports and authority, it carries on where it stopped
// for an app that kept running: same addresses, trust, credentials, sign-ins and pairings.
class Simulator {
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    State& state() { return *state_; }
    // Base address of a server by name ("download", "cache", "web", "help", "status", "smtp").
    std::string url(const std::string& server) const;
    const std::filesystem::path& serversFile() const { return serversFile_; }
    // Empty for plain HTTP.
    const std::filesystem::path& caCertificateFile() const { return caFile_; }
    // The servers' certificate and key (for 127.0.0.1 and localhost); null for plain HTTP.
    const TlsIdentity* serverIdentity() const { return identity_ ? &*identity_ : nullptr; }
    const std::vector<std::unique_ptr<HttpServer>>& servers() const { return servers_; }
    const SmtpServer& smtp() const { return *smtp_; }
    // The names of the servers, "smtp" last, in a fixed order.
    static std::vector<std::string> serverNames();
    // The port of each running server by name.
    std::map<std::string, int> ports() const;

    void stop();

private:
    std::unique_ptr<State> state_;
    std::vector<std::unique_ptr<HttpServer>> servers_;
    std::unique_ptr<SmtpServer> smtp_;
    std::filesystem::path serversFile_;
    std::filesystem::path caFile_;
    std::optional<TlsIdentity> identity_;
};

}  // namespace quenmar::sim
