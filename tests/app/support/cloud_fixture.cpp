/*
 * Sign-in helpers for the cloud client tests. Devices come from the fixture's volumes and sign in
 * through the fixture's cloud, blocking in await until the login finishes. Map selections go
 * straight into the simulated servers' cloud content.
 */
#include "support/cloud_fixture.h"

#include "support/pump.h"

namespace testing_support {

using quenmar::Device;

std::shared_ptr<quenmar::Account> CloudFixture::login(const std::shared_ptr<Device>& device) {
    return await(cloud->login(device));
}

std::shared_ptr<Device> CloudFixture::signedIn(const quenmar::DeviceType& type, std::uint64_t account) {
    auto device = volumes.paired(type, account);
    // A refused sign-in fails the test here, but the device is still returned so the test can go
    // on.
    EXPECT_TRUE(login(device));
    return device;
}

std::shared_ptr<Device> CloudFixture::signedInAgain(const Device& device) {
    auto again = CloudVolumes::reconnected(device);
    EXPECT_TRUE(login(again));
    return again;
}

void CloudFixture::selectMaps(const Device& device, std::vector<std::string> maps, std::vector<std::string> weather) {
    servers.state().cloud().update([&](quenmar::sim::CloudContent& content) {
        // The dereference is unchecked, so the device must already be in the cloud content, as
        // paired() puts it there.
        quenmar::sim::CloudDevice& selecting = *content.device(CloudVolumes::key(device));
        selecting.selectedMaps = std::move(maps);
        selecting.selectedWeatherMaps = std::move(weather);
    });
}

}  // namespace testing_support
