/*
 * Registers a cloud client built from cloudConfig as an injector singleton for each test and
 * clears the injector afterwards; madeVolume has the simulator build volumes and wraps them as
 * devices.
 */
#include "support/updater_fixture.h"

#include "cloud/cloud.h"
#include "utils/injector.h"
#include "utils/smart_enum.h"

namespace testing_support {

using quenmar::Device;
using quenmar::DeviceType;

UpdaterFixture::UpdaterFixture() { quenmar::Injector::addSingleton(std::make_shared<quenmar::Cloud>(cloudConfig)); }

UpdaterFixture::~UpdaterFixture() { quenmar::Injector::reset(); }

std::shared_ptr<Device> UpdaterFixture::madeVolume(quenmar::sim::VolumeOptions options) {
    options.serial = 4711;
    // The counter goes up before it is used, so the first volume lands in 1/volume and the second
    // in 2/volume.
    const QString root = folders.filePath(QString::number(++made_) + QStringLiteral("/volume"));
    quenmar::sim::VolumeMaker(*servers.state().content()).make(options, root.toStdString());
    const DeviceType* type = quenmar::SmartEnum::fromJson(QString::fromStdString(options.model), DeviceType::values());
    return Device::create(*type, root, QStringLiteral("4711"));
}

}  // namespace testing_support
