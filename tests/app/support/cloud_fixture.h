#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloud.h"
#include "support/cloud_volumes.h"
#include "support/log_capture.h"
#include "support/simulated_servers.h"
#include "utils/server_config.h"

namespace testing_support {

// What the tests of the cloud client start from: the simulated servers, device volumes paired in them, a client
// of the release configuration pointed at them, and the log it writes.
class CloudFixture : public ::testing::Test {
protected:
    // The account the device signs in to, null when refused.
    std::shared_ptr<quenmar::Account> login(const std::shared_ptr<quenmar::Device>& device);
    // A device paired with the account, signed in.
    std::shared_ptr<quenmar::Device> signedIn(const quenmar::DeviceType& type = quenmar::DeviceType::tavriB,
                                              std::uint64_t account = CloudVolumes::defaultAccount);
    // The device's volume plugged in again, and signed in as its sign-in analysis does:
    // the cloud's other analyses of a new plug wait for that.
    std::shared_ptr<quenmar::Device> signedInAgain(const quenmar::Device& device);
    // Tells the simulated cloud which maps and weather maps the device selected.
    void selectMaps(const quenmar::Device& device, std::vector<std::string> maps, std::vector<std::string> weather);

    SimulatedServers servers;
    CloudVolumes volumes{servers};
    quenmar::CloudServerConfig config{QStringLiteral("release"), quenmar::ServerConfig::current()};
    std::shared_ptr<quenmar::Cloud> cloud = std::make_shared<quenmar::Cloud>(config);
    LogCapture log;
};

}  // namespace testing_support
