/*
 * Makes a volume with serial 4321 for every simulator device model through VolumeMaker, then runs
 * the real detectors on it, with NativeTavriInfo parsing the Tavri info files. Each volume must be
 * identified as its own model and carry the serial. It must also carry the device key and
 * credential that DeviceIdentity derives for that model and serial. Tavri models must in addition
 * hold a loadable exe.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bridge/native_exe_info.h"
#include "bridge/native_tavri_info.h"
#include "sim/device_identity.h"
#include "sim/device_model.h"
#include "sim/volume_maker.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/quadrel_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device.h"

using namespace quenmar;

namespace {

// What the simulator's volume maker writes is what the detectors recognise.
TEST(MadeVolume, DetectorsRecogniseEveryModel) {
    const std::vector<std::shared_ptr<DeviceDetector>> detectors{
        std::make_shared<TavriDetector>(std::make_shared<NativeTavriInfo>()), std::make_shared<DrovoDetector>(),
        std::make_shared<QuadrelDetector>()};
    QTemporaryDir folder;
    for (const sim::DeviceModel& model : sim::DeviceModel::all()) {
        // Built with the key's explicit length, so the key need not end in a zero.
        const QString key = QString::fromUtf8(model.key.data(), static_cast<qsizetype>(model.key.size()));
        SCOPED_TRACE(key.toStdString());
        sim::VolumeOptions options;
        options.model = key.toStdString();
        options.serial = 4321;
        // Each model gets its own folder under the one temporary folder.
        const QString root = folder.filePath(key);
        sim::VolumeMaker().make(options, root.toStdString());

        const auto device = Device::fromDrive(root, detectors);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->type.value, key);
        EXPECT_EQ(device->serialNumber, "4321");
        // The expected key is derived from both the model key and the serial.
        const std::string deviceKey = sim::DeviceIdentity::keyFor(model.key, 4321);
        EXPECT_EQ(device->deviceKey, QString::fromStdString(deviceKey));
        ASSERT_TRUE(device->deviceCredential);
        EXPECT_EQ(device->deviceCredential->bytes.toStdString(), sim::DeviceIdentity::credentialFor(deviceKey));

        if (model.family == sim::DeviceFamily::Tavri) {
            NativeExeInfo exe;
            ASSERT_TRUE(exe.load(root + "/2577/mKivara.exe"));
            EXPECT_EQ(exe.productNumber(), "8.04.12");
        }
    }
}

}  // namespace
