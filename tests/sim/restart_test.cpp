#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

}  // namespace

// An app keeps the addresses, authority, credentials and access tokens it was given at
// start; a simulator stopped and started again on the same state folder, ports and
// authority file must serve it as if it had never stopped.
TEST(SimulatorRestart, CarriesOnForARunningApp) {
    TemporaryFolder folder;
    SimulatorOptions options;
    options.stateDir = folder.path() / "state";
    options.authorityFile = folder.path() / "authority.pem";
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
        options.ports = first.ports();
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
    EXPECT_TRUE(second.state().cloud().content()->device(waiting)->account.has_value());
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
