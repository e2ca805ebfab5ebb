/*
 * Writes simulated device volumes into the temporary folder and registers the paired ones in the
 * simulated cloud. A reconnected device is a fresh Device built from an existing one's type, root
 * and serial, so no new volume is written.
 */
#include "support/cloud_volumes.h"

#include "sim/volume_maker.h"

namespace testing_support {

using quenmar::Device;
using quenmar::DeviceType;

std::shared_ptr<Device> CloudVolumes::make(bool identity, const DeviceType& type) {
    quenmar::sim::VolumeOptions options;
    options.model = type.value.toStdString();
    // The counter is bumped before use, so serials start at 5001; the third volume made is volume3
    // with serial 5003.
    options.serial = 5000 + ++made_;
    // False leaves the identity out of the volume, which is what withoutKey asks for.
    options.identity = identity;
    const QString root = folder_.filePath(QStringLiteral("volume%1").arg(made_));
    quenmar::sim::VolumeMaker(*servers_.state().content()).make(options, root.toStdString());
    return Device::create(type, root, QString::number(options.serial));
}

std::shared_ptr<Device> CloudVolumes::paired(const DeviceType& type, std::uint64_t account) {
    auto device = make(true, type);
    servers_.state().cloud().update([&](quenmar::sim::CloudContent& content) {
        content.devices.push_back(quenmar::sim::CloudDevice::paired(key(*device), account));
    });
    return device;
}

std::shared_ptr<Device> CloudVolumes::unpaired(const DeviceType& type) { return make(true, type); }

std::shared_ptr<Device> CloudVolumes::withoutKey(const DeviceType& type) { return make(false, type); }

std::shared_ptr<Device> CloudVolumes::reconnected(const Device& device) {
    return Device::create(device.type, device.rootPath, device.serialNumber);
}

}  // namespace testing_support
