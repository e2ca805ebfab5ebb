#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "sim/device_identity.h"
#include "sim/simulator.h"
#include "support/http_client.h"
#include "support/temporary_folder.h"

using quenmar::sim::Simulator;
using quenmar::sim::SimulatorOptions;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Free ports below the range the system hands out on its own, so no other process
// takes one while the simulator is stopped.
std::map<std::string, int> portsNoneHandsOut() {
    std::map<std::string, int> ports;
    int next = 20000 + static_cast<int>(std::random_device{}() % 10000);
    for (const std::string& name : Simulator::serverNames()) {
        for (;; ++next) {
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(next));
            const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (free)
                break;
        }
        ports[name] = next++;
    }
    return ports;
}

}  // namespace

// An app keeps the addresses, authority, credentials and access tokens it was given at
// start; a simulator stopped and started again on the same state folder, ports and
// authority file must serve it as if it had never stopped.
TEST(SimulatorRestart, CarriesOnForARunningApp) {
    TemporaryFolder folder;
    SimulatorOptions options;
    options.stateDir = folder.path() / "state";
    options.authorityFile = folder.path() / "authority.pem";
    options.ports = portsNoneHandsOut();
    const std::string paired = quenmar::sim::DeviceIdentity::keyFor("tavriB", 123);
    const std::string waiting = quenmar::sim::DeviceIdentity::keyFor("drovo", 7);

    std::string token, code, servers;
    {
        Simulator first(options);
        const auto account = first.state().cloud().content()->accounts.front().id;
        first.state().cloud().update([&](quenmar::sim::CloudContent& content) {
            content.devices.push_back(quenmar::sim::CloudDevice::paired(paired, account));
        });
        token = first.state().cloud().issueToken({paired, account});
        code = first.state().cloud().startPairing(waiting);
        servers = readFile(first.serversFile());
        ASSERT_EQ(first.ports(), options.ports);
        std::filesystem::copy_file(first.caCertificateFile(), folder.path() / "trusted.pem");
    }
    EXPECT_EQ(std::filesystem::status(options.authorityFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    Simulator second(options);
    EXPECT_EQ(second.ports(), options.ports);
    // The same addresses and credentials, and a certificate the first authority signed.
    EXPECT_EQ(readFile(second.serversFile()), servers);
    const HttpClient trusting((folder.path() / "trusted.pem").string());
    const auto me = trusting.get(second.url("account") + "/v1/accounts/me", {"Authorization: Bearer " + token});
    EXPECT_EQ(me.code, CURLE_OK);
    EXPECT_EQ(me.status, 200) << me.body;
    // The device paired before the stop still is; the pairing page opened before it still works.
    const auto* device = second.state().cloud().content()->device(paired);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->account.has_value());
    EXPECT_EQ(trusting.get(second.url("frontend") + "/pair/" + code).status, 200);
    const auto* waited = second.state().cloud().content()->device(waiting);
    ASSERT_NE(waited, nullptr);
    EXPECT_TRUE(waited->account.has_value());
}

TEST(SimulatorRestart, RefusesAnAuthorityFileWithoutAMatchingKey) {
    TemporaryFolder folder;
    SimulatorOptions options;
    options.stateDir = folder.path() / "state";
    options.authorityFile = folder.path() / "authority.pem";
    { Simulator made(options); }
    const std::string kept = readFile(options.authorityFile);
    // The certificate without its key.
    std::ofstream(options.authorityFile, std::ios::trunc) << kept.substr(0, kept.find("-----BEGIN PRIVATE KEY"));
    EXPECT_THROW(Simulator again(options), std::runtime_error);
}
