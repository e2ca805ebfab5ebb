#pragma once

#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>

#include "support/simulated_servers.h"
#include "updater/devices/device.h"

namespace testing_support {

// Device volumes made by the simulator in a temporary folder, each identified as
// its model (a Tavri B unless named) with its own serial, and the simulated cloud
// told how each is paired.
class CloudVolumes {
public:
    // The account every simulated cloud starts with.
    static constexpr std::uint64_t defaultAccount = 1001;

    explicit CloudVolumes(SimulatedServers& servers) : servers_(servers) {}

    // Paired with the default account; selections and settings as the test sets
    // them in the simulator afterwards (see key()).
    std::shared_ptr<quenmar::Device> paired(const quenmar::DeviceType& type = quenmar::DeviceType::tavriB,
                                            std::uint64_t account = defaultAccount);
    // A device the cloud has not been told about: it signs in as not paired.
    std::shared_ptr<quenmar::Device> unpaired(const quenmar::DeviceType& type = quenmar::DeviceType::tavriB);
    // A volume without the cloud key and credential files.
    std::shared_ptr<quenmar::Device> withoutKey(const quenmar::DeviceType& type = quenmar::DeviceType::tavriB);

    // The same volume identified again, as after reconnecting it.
    static std::shared_ptr<quenmar::Device> reconnected(const quenmar::Device& device);
    static std::string key(const quenmar::Device& device) { return device.deviceKey.value_or(QString()).toStdString(); }

private:
    std::shared_ptr<quenmar::Device> make(bool identity, const quenmar::DeviceType& type = quenmar::DeviceType::tavriB);

    SimulatedServers& servers_;
    QTemporaryDir folder_;
    int made_ = 0;
};

}  // namespace testing_support
