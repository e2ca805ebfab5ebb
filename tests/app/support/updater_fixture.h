#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "cloud/cloud_server_config.h"
#include "sim/volume_maker.h"
#include "support/log_capture.h"
#include "support/simulated_servers.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "utils/server_config.h"

namespace testing_support {

// What the tests of the maker's updaters start from: the simulated servers, a cloud client in the injector for
// the status reports, volumes the simulator makes, the log, and a device manager to register the updater with.
class UpdaterFixture : public ::testing::Test {
protected:
    UpdaterFixture();
    ~UpdaterFixture() override;

    // A volume the simulator makes with these options and serial 4711, alone in a folder of its own and
    // identified as its model.
    std::shared_ptr<quenmar::Device> madeVolume(quenmar::sim::VolumeOptions options);

    SimulatedServers servers;
    quenmar::CloudServerConfig cloudConfig{QStringLiteral("release"), quenmar::ServerConfig::current()};
    QTemporaryDir folders;
    LogCapture log;
    quenmar::DeviceManager manager;

private:
    int made_ = 0;
};

}  // namespace testing_support
