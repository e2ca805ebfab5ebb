/*
 * Runs NativeUsbDetector against a temporary folder that stands for the volumes root. A Tavri
 * volume is plugged by moving a prepared folder into that root, and each detector callback is
 * recorded as an Event. The checks cover the log lines, the drive list, identification through
 * Device::fromDrive with a TavriDetector, unmounting, and a callback that throws: its error is
 * caught while the watcher goes on delivering. Members are initialised in declaration order, so
 * the volumes path exists before the watcher and the detector that use it, and events exists
 * before the callback that fills it.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bridge/native_tavri_info.h"
#include "bridge/native_usb_detector.h"
#include "devices/volume_files.h"
#include "support/caught_errors.h"
#include "support/folder_watcher.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/error.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::LogCapture;
using testing_support::pumpUntil;

namespace {

// The arguments of one detector callback, kept in the order received.
struct Event {
    QStringList drives;
    int repeat;
};

class NativeUsbDetectorTest : public ::testing::Test {
protected:
    QTemporaryDir volumesFolder;
    const QString volumes = volumesFolder.path();
    testing_support::FolderWatcher watcher{volumes};
    testing_support::ManualClock clock;
    LogCapture log;
    std::vector<Event> events;
    NativeUsbDetector detector{[this](const QStringList& drives, int repeat) { events.push_back({drives, repeat}); }};
    QTemporaryDir staging;

    // Watching starts before any test plugs a volume, so the first change is noticed.
    void SetUp() override { detector.start(); }

    // A volume appears whole: made aside, then moved into the volumes folder.
    QString plugTavri(const QString& name, int serial, int type) {
        const QString made = staging.filePath(name);
        QDir().mkpath(made);
        volume_files::writeTavri(made, serial, type);
        const QString mounted = QDir(volumes).filePath(name);
        // The volume's file is written under staging, and the rename makes it appear in the
        // watched folder in one step.
        EXPECT_TRUE(QDir().rename(made, mounted));
        return mounted;
    }
    // The poll runs on the manual clock; the native watcher notices in real time.
    bool waitForEvents(std::size_t count) {
        // Returns false if the count is never reached, and the ASSERT_TRUE at each caller then
        // stops the test.
        return pumpUntil([&] { return events.size() >= count; }, {.step = 1s});
    }
};

TEST_F(NativeUsbDetectorTest, PluggedVolumeCallsBackWithTheDrivesAndIsIdentified) {
    const QString drive = plugTavri("TAVRI_B", 777, 2);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0].drives, QStringList{drive});
    EXPECT_EQ(events[0].repeat, 7);
    // Only the first three log lines are compared, in order.
    EXPECT_EQ(log.lines.mid(0, 3),
              QStringList({"🔌 USB interrupt - a device was connected", "🔌 Drives detected:", "🔌 " + drive}));
    EXPECT_EQ(detector.getDrives(), QStringList{drive});

    const auto device =
        Device::fromDrive(drive, {std::make_shared<TavriDetector>(std::make_shared<NativeTavriInfo>())});
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->type, &DeviceType::tavriB);
    EXPECT_EQ(device->serialNumber, "777");

    // A path that was never mounted gives false and no event; the real drive gives true and later
    // an event with an empty drive list.
    EXPECT_FALSE(testing_support::await(detector.unmount(QDir(volumes).filePath("not-mounted"))));
    EXPECT_TRUE(testing_support::await(detector.unmount(drive)));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[1].drives, QStringList{});
    EXPECT_TRUE(log.contains("🔌 USB interrupt - a device was disconnected"));
    EXPECT_EQ(detector.count(), 0);
}

// The throwing callback records nothing, so after it is replaced, events[0] is the removal event.
TEST_F(NativeUsbDetectorTest, FailingCallbackReachesTheErrorZoneNotTheNativeLibrary) {
    testing_support::CaughtErrors caught;
    detector.setCallback([](const QStringList&, int) { throw toolkit::Error("refresh failed"); });
    const QString drive = plugTavri("TAVRI_C", 1, 3);
    ASSERT_TRUE(pumpUntil([&] { return !caught.errors.isEmpty(); }, {.step = 1s}));
    EXPECT_EQ(caught.errors, QStringList{"refresh failed"});

    // The watcher goes on: the next event is delivered as usual.
    detector.setCallback([this](const QStringList& drives, int repeat) { events.push_back({drives, repeat}); });
    // The folder is deleted directly instead of being unmounted, and the watcher still reports the
    // change.
    EXPECT_TRUE(QDir(drive).removeRecursively());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0].drives, QStringList{});
}

}  // namespace
