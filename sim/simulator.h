#pragma once

#include <filesystem>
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
    std::filesystem::path stateDir;  // receives ca.pem and servers.json; created when missing
    bool tls = true;                 // false: plain HTTP, for quick tests
    MakerContent content = MakerContent::defaults();
    std::optional<Credentials> credentials;  // generated when absent
};

// Every outside server on loopback, started in-process on free ports. The
// constructor returns once all of them listen and servers.json is written; the
// destructor stops them.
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
