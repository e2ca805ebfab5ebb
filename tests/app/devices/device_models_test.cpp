/*
 * Checks that every device model is identified from files written for it on a temporary volume,
 * using the real detectors and the native Tavri info reader. Each model gets a distinct serial and
 * must come back with its own type, sport and serial, and be updateable. Tavri files with unknown
 * codes or broken headers must give no device, and a Tavri with serial zero must not be
 * updateable.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bridge/native_tavri_info.h"
#include "devices/volume_files.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/quadrel_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device.h"

using namespace quenmar;

namespace {

// Writes the files by which the model's family is recognised, with that serial.
void writeModelFiles(const QString& root, const DeviceType& model, int serial) {
    // Compares addresses: each model is a single static object, so identity picks the family.
    if (&model == &DeviceType::drovo) {
        volume_files::writeDrovoInfo(root);
        volume_files::write(root, "drq00001.xml", volume_files::drovoSettings(QByteArray::number(serial)));
    } else if (&model == &DeviceType::quadrel) {
        volume_files::writeQuadrel(root, volume_files::quadrelJson("\"1.4.2\"", QByteArray::number(serial)));
    } else {
        // Tavri models differ only by the code written into the nav file.
        volume_files::writeTavri(root, serial, model.code);
    }
}

// Every model, identified from its own files through the real detectors and the
// native device info reader.
TEST(DeviceModels, EveryModelIsIdentifiedWithItsSportAndSerial) {
    const std::vector<std::shared_ptr<DeviceDetector>> detectors{
        std::make_shared<TavriDetector>(std::make_shared<NativeTavriInfo>()), std::make_shared<DrovoDetector>(),
        std::make_shared<QuadrelDetector>()};
    const std::map<const DeviceType*, const Sport*> sports{
        {&DeviceType::tavriA, &Sport::gliding},     {&DeviceType::tavriB, &Sport::gliding},
        {&DeviceType::tavriC, &Sport::paragliding}, {&DeviceType::tavriD, &Sport::gliding},
        {&DeviceType::tavriF, &Sport::paragliding}, {&DeviceType::tavriG, &Sport::paragliding},
        {&DeviceType::tavriH, &Sport::paragliding}, {&DeviceType::tavriJ, &Sport::paragliding},
        {&DeviceType::tavriE, &Sport::hanggliding}, {&DeviceType::drovo, &Sport::paragliding},
        {&DeviceType::quadrel, &Sport::paragliding}};
    // Guards the sports map: a new model fails here, before at() would throw in the loop.
    ASSERT_EQ(DeviceType::values().size(), 11u);
    // Pre-incremented, so serials run from 1001 to 1011.
    int serial = 1000;
    for (const DeviceType* model : DeviceType::values()) {
        SCOPED_TRACE(model->value.toStdString());
        QTemporaryDir volume;
        writeModelFiles(volume.path(), *model, ++serial);
        const auto device = Device::fromDrive(volume.path(), detectors);
        ASSERT_TRUE(device);
        EXPECT_EQ(&device->type, model);
        EXPECT_EQ(&device->type.sport, sports.at(model));
        EXPECT_EQ(device->serialNumber, QString::number(serial));
        EXPECT_TRUE(device->isUpdateable());
    }
}

TEST(DeviceModels, TavriFileWithAnUnknownCodeOrBrokenHeaderIsNoTavri) {
    const std::vector<std::shared_ptr<DeviceDetector>> detectors{
        std::make_shared<TavriDetector>(std::make_shared<NativeTavriInfo>())};
    // Codes 0, 11 and 12 are unknown, the fourth file is cut to its first 19 bytes, and the fifth
    // replaces the header's first eight bytes.
    const QByteArray files[] = {volume_files::tavriNav(5, 0), volume_files::tavriNav(5, 11),
                                volume_files::tavriNav(5, 12), volume_files::tavriNav(5, 3).left(19),
                                "TAVXSERN" + volume_files::tavriNav(5, 3).mid(8)};
    for (const QByteArray& file : files) {
        // The bytes are binary, so the trace shows them as hex.
        SCOPED_TRACE(file.toHex().toStdString());
        QTemporaryDir volume;
        volume_files::write(volume.path(), "TAVRI.nav", file);
        EXPECT_EQ(Device::fromDrive(volume.path(), detectors), nullptr);
    }
}

TEST(DeviceModels, TavriSerialZeroIsNotUpdateable) {
    const std::vector<std::shared_ptr<DeviceDetector>> detectors{
        std::make_shared<TavriDetector>(std::make_shared<NativeTavriInfo>())};
    QTemporaryDir volume;
    // Code 2 does give a device, so only the zero serial makes it not updateable.
    volume_files::writeTavri(volume.path(), 0, 2);
    const auto device = Device::fromDrive(volume.path(), detectors);
    ASSERT_TRUE(device);
    // The zero serial is still reported, as "0".
    EXPECT_EQ(device->serialNumber, "0");
    EXPECT_FALSE(device->isUpdateable());
}

}  // namespace
