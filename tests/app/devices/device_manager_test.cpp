/*
 * Tests DeviceManager, which turns mounted volumes into a published list of Device objects. It
 * runs each updater's analysis on them, counts running updates per device and ejects volumes. A
 * pass tries the detectors in order on each volume, reuses the object of a known volume, drops
 * vanished ones and notifies listeners with a new list. A volume event schedules more passes two
 * seconds apart on the manual clock, and a ten-minute timer refreshes the listed drives.
 * Unmounting stops the runs on that volume, waits for them and for held files, refuses new holds,
 * then calls the unmount hook.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "devices/volume_files.h"
#include "support/caught_errors.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/refusal.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/devices/device_manager.h"
#include "updaters/test_updater.h"
#include "utils/held_files.h"

using namespace std::chrono_literals;
using namespace quenmar;
using test_updater::TestUpdate;
using test_updater::TestUpdater;
using testing_support::LogCapture;

namespace {

// Fails on any volume that holds a file named "damaged", as a detector does on a
// malformed device file.
class FragileDetector : public DeviceDetector {
public:
    QString tag() const override { return QStringLiteral("FragileDetector"); }
    // Throwing rather than returning nullopt is the failure the manager must survive one volume at
    // a time.
    std::optional<DeviceInfo> detect(const QString& drive) override {
        if (QFile::exists(QDir(drive).filePath("damaged")))
            throw toolkit::Error("damaged device file");
        return std::nullopt;
    }
};

class DeviceManagerTest : public ::testing::Test {
protected:
    // The manual clock drives the manager's timers, so later passes happen only when the test
    // advances it.
    testing_support::ManualClock clock;
    LogCapture log;
    QTemporaryDir root;
    DeviceManager manager;
    std::shared_ptr<TestUpdater> updater = std::make_shared<TestUpdater>();
    // Counts publications of the device list, one per pass.
    int notifications = 0;

    DeviceManagerTest() {
        // The fragile detector is tried first, so its throw comes before the Drovo detector sees
        // the volume.
        manager.detectors = {std::make_shared<FragileDetector>(), std::make_shared<DrovoDetector>()};
        manager.registerUpdater(updater);
        manager.devices.addListener([this] { ++notifications; });
    }

    // A folder under root; a Drovo with a serial when drovo is set.
    QString volume(const QString& name, bool drovo = true) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        if (drovo) {
            // An info file plus a settings file carrying serial 42 make the folder identify as a
            // Drovo.
            volume_files::writeDrovoInfo(path);
            volume_files::write(path, "drq1.xml", volume_files::drovoSettings("42"));
        }
        return path;
    }
    // Dereferences the current list, so it is valid only once a pass has published one.
    const std::vector<std::shared_ptr<Device>>& devices() const { return *manager.devices.value(); }
    int countLines(const QString& line) const { return static_cast<int>(log.lines.count(line)); }
};

TEST_F(DeviceManagerTest, VolumeEventMakesEightPassesTwoSecondsApartAndOneFoundLine) {
    const QString a = volume("A");
    // With 7 the event makes an immediate pass plus seven more, at 2, 4, ..., 14 s.
    manager.refresh(QStringList{a}, 7);
    ASSERT_EQ(devices().size(), 1u);
    const auto device = devices()[0];
    const auto update = device->getUpdate(*updater);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(notifications, 1);

    // Each later pass fires at exactly 2000 ms, not at 1999 ms, and the Found line waits for the
    // last pass.
    for (int pass = 2; pass <= 8; ++pass) {
        EXPECT_EQ(countLines("📱 Found 1 devices"), 0);
        clock.advance(1999ms);
        EXPECT_EQ(notifications, pass - 1);
        clock.advance(1ms);
        EXPECT_EQ(notifications, pass);
        // Known devices keep their object and their update objects.
        ASSERT_EQ(devices().size(), 1u);
        EXPECT_EQ(devices()[0], device);
        EXPECT_EQ(device->getUpdate(*updater), update);
    }
    EXPECT_EQ(countLines("📱 Found 1 devices"), 1);
    // The volume is detected once; later passes reuse the known device.
    EXPECT_EQ(countLines(QStringLiteral("📱 Detecting device from %1 ...").arg(a)), 1);
    // An hour later nothing more has run: the chain ends with its eighth pass.
    clock.advance(1h);
    EXPECT_EQ(notifications, 8);
    // Each pass analyses with the updater once, so there are eight analyses; they complete on the
    // event loop, hence the pump.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return updater->analysed.size() == 8; }));
}

TEST_F(DeviceManagerTest, EachPassStoresANewListAndIsChangedComparesDevices) {
    const QString a = volume("A");
    const QString b = volume("B");
    manager.refresh(QStringList{a, b});
    const DeviceManager::DeviceList before = manager.devices.value();
    manager.refresh(QStringList{a, b});
    EXPECT_EQ(notifications, 2);
    // Each pass stores a new list object even when its devices are the same.
    EXPECT_NE(manager.devices.value(), before);
    // isChanged compares the devices, not the list object, and ignores their order. A null list or
    // one missing a device counts as changed.
    EXPECT_FALSE(manager.isChanged(before));

    const auto reversed =
        std::make_shared<const std::vector<std::shared_ptr<Device>>>(before->rbegin(), before->rend());
    EXPECT_FALSE(manager.isChanged(reversed));
    EXPECT_TRUE(manager.isChanged(nullptr));
    const auto onlyA = std::make_shared<const std::vector<std::shared_ptr<Device>>>(1, before->at(0));
    EXPECT_TRUE(manager.isChanged(onlyA));

    const QString c = volume("C");
    manager.refresh(QStringList{a, c});
    EXPECT_TRUE(manager.isChanged(before));  // [A, B] against [A, C]
}

TEST_F(DeviceManagerTest, UnknownVolumeIsTriedOnEveryPassAndVanishedVolumeIsDropped) {
    const QString empty = volume("empty", false);
    const QString b = volume("B");
    manager.refresh(QStringList{empty, b});
    manager.refresh(QStringList{empty, b});
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0]->rootPath, b);
    // An unidentified volume is retried and logged on every pass, not remembered.
    EXPECT_EQ(countLines(QStringLiteral("📱 Drive %1 not identified as a known device").arg(empty)), 2);

    const auto first = devices()[0];
    // Registers a running update on B before B vanishes.
    manager.registerUpdate(first->getUpdate(*updater), *first);
    manager.refresh(QStringList{});
    EXPECT_TRUE(devices().empty());
    manager.refresh(QStringList{b});
    const auto again = devices().at(0);
    // Replugged, the volume gets a new Device with new update objects.
    EXPECT_NE(again, first);
    EXPECT_NE(again->getUpdate(*updater), first->getUpdate(*updater));
    // Same path, same device: the running entry of the old object still counts.
    EXPECT_TRUE(manager.updatesInProgress(*again));
}

TEST_F(DeviceManagerTest, ADamagedVolumeDoesNotHoldBackTheOthers) {
    // A Drovo volume that also holds the "damaged" file, so only the fragile detector's throw
    // keeps it out.
    const QString damaged = volume("damaged");
    volume_files::write(damaged, "damaged", "x");
    const QString b = volume("B");
    manager.refresh(QStringList{damaged, b});
    // The error is logged once and only that volume is skipped: B is listed and the pass notifies
    // once.
    EXPECT_EQ(countLines("📱 Error while identifying devices: damaged device file"), 1);
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0]->rootPath, b);
    EXPECT_EQ(notifications, 1);

    // Mended, it is identified on the next pass.
    QFile::remove(QDir(damaged).filePath("damaged"));
    manager.refresh(QStringList{damaged, b});
    EXPECT_EQ(devices().size(), 2u);
}

TEST_F(DeviceManagerTest, AFailedVolumeListingKeepsTheListAndStillAnalyses) {
    const QString b = volume("B");
    manager.refresh(QStringList{b});
    // refresh() without a list asks this hook for the drives.
    manager.setOnGetDrives([]() -> QStringList { throw toolkit::Error("mount table unreadable"); });
    const auto before = manager.devices.value();
    manager.refresh();
    // A throwing listing keeps the previous list object and publishes nothing. The analysis and
    // the Found line still run for the kept device, giving two of each across both refreshes.
    EXPECT_EQ(manager.devices.value(), before);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(countLines("📱 Error while identifying devices: mount table unreadable"), 1);
    EXPECT_EQ(updater->analysed.size(), 2u);
    EXPECT_EQ(countLines("📱 Found 1 devices"), 2);
}

TEST_F(DeviceManagerTest, AnAnalysisRefusalIsLoggedByItsUpdaterAndAnyOtherErrorReachesTheHandler) {
    const QString b = volume("B");
    // A Refusal is logged under the updater's tag as refused. Any other error reaches the error
    // handler, which CaughtErrors collects, and logs no refusal line.
    const struct {
        const char* name;
        std::function<void()> fail;
        QStringList errors;
        int refusedLines;
    } cases[] = {
        {"refused", [] { throw toolkit::Refusal("the listing is endless"); }, {}, 1},
        {"failed", [] { throw toolkit::Error("no answer"); }, {QStringLiteral("no answer")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::CaughtErrors caught;
        // Clears the log so each case counts only its own refusal line.
        log.lines.clear();
        updater->failAnalysis = c.fail;
        const QString refused = QStringLiteral("🔄 Analysis of test refused: the listing is endless");
        manager.refresh(QStringList{b});
        // The one analysis ends one way or the other.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !caught.errors.isEmpty() || log.contains(refused); }));
        EXPECT_EQ(caught.errors, c.errors);
        EXPECT_EQ(countLines(refused), c.refusedLines);
    }
}

TEST_F(DeviceManagerTest, OneTenMinuteRefreshOverTheListedVolumes) {
    const QString b = volume("B");
    manager.setOnGetDrives([] { return QStringList(); });
    // The second hook replaces the first, and one refresh runs per ten-minute period.
    manager.setOnGetDrives([b] { return QStringList{b}; });
    EXPECT_EQ(manager.drives(), QStringList{b});
    clock.advance(10min);
    EXPECT_EQ(countLines("📱 Refreshing device manager ..."), 1);
    EXPECT_EQ(devices().size(), 1u);
    clock.advance(10min);
    EXPECT_EQ(countLines("📱 Refreshing device manager ..."), 2);
    // Each timed refresh is one pass, so one notification each.
    EXPECT_EQ(notifications, 2);
}

TEST_F(DeviceManagerTest, RunningUpdatesAreCountedPerDevice) {
    const QString b = volume("B");
    manager.refresh(QStringList{b});
    const auto device = devices()[0];
    const auto update = device->getUpdate(*updater);
    EXPECT_FALSE(manager.updatesInProgress(*device));
    // Listed once however often it is registered: one unregistration ends it.
    manager.registerUpdate(update, *device);
    manager.registerUpdate(update, *device);
    EXPECT_TRUE(manager.updatesInProgress(*device));
    manager.unregisterUpdate(update, *device);
    EXPECT_FALSE(manager.updatesInProgress(*device));
}

TEST_F(DeviceManagerTest, CancellingReachesTheUpdatesOfEveryDevice) {
    // A second updater, so each device holds two updates, four in all.
    const auto other = std::make_shared<TestUpdater>(QStringLiteral("other"));
    manager.registerUpdater(other);
    manager.refresh(QStringList{volume("A"), volume("B")});
    std::vector<std::shared_ptr<TestUpdate>> running;
    for (const auto& device : devices()) {
        for (const auto& owner : {updater, other}) {
            running.push_back(std::static_pointer_cast<TestUpdate>(device->getUpdate(*owner)));
            manager.registerUpdate(running.back(), *device);
        }
    }
    running[0]->failCancel = true;  // the first to finish decides the outcome
    // cancellAllUpdates throws the failure, yet every update was asked to cancel exactly once.
    EXPECT_THROW(testing_support::await(manager.cancellAllUpdates()), toolkit::Error);
    for (const auto& update : running)
        EXPECT_EQ(update->cancels, 1);
    // Registered by hand, without a run: cancelling leaves the registrations to the runs.
    EXPECT_TRUE(manager.updatesInProgress(*devices()[0]));
}

TEST_F(DeviceManagerTest, UnmountGoesThroughTheHookWithTheRootPath) {
    using testing_support::await;
    QStringList unmounted;
    // A null device is refused even before a hook exists.
    EXPECT_FALSE(await(manager.unmount(nullptr)));
    manager.refresh(QStringList{volume("B")});
    EXPECT_FALSE(await(manager.unmount(devices()[0])));  // no hook yet
    // The hook receives the device's root path and reports whether the system unmounted it.
    manager.setOnUnmount([&](QString path) -> QCoro::Task<bool> {
        unmounted.append(path);
        co_return true;
    });
    EXPECT_FALSE(await(manager.unmount(nullptr)));
    EXPECT_TRUE(await(manager.unmount(devices()[0])));
    EXPECT_EQ(unmounted, QStringList{devices()[0]->rootPath});
}

// The system refuses to unmount a volume with an open file: the unmount waits until
// the files held on the volume are let go, whether held through the path the device
// list knows or through the resolved one, and not for a file on another volume.
TEST_F(DeviceManagerTest, UnmountWaitsUntilTheFilesHeldOnTheVolumeAreLetGo) {
    // The device is listed under a link to the volume, while one hold below uses the resolved
    // path; both count as the same volume.
    const QString resolved = QFileInfo(volume("B")).canonicalFilePath();
    const QString linked = root.filePath("link");
    ASSERT_TRUE(QFile::link(resolved, linked));
    manager.refresh(QStringList{linked});
    ASSERT_EQ(devices().size(), 1u);
    QStringList unmounted;
    manager.setOnUnmount([&](QString path) -> QCoro::Task<bool> {
        unmounted.append(path);
        co_return true;
    });
    // A FileHold takes a volume root and a file on it, and holds until the object is destroyed.
    auto download = std::make_unique<FileHold>(linked, linked + "/Maps/alps.map");
    auto writer = std::make_unique<FileHold>(resolved, resolved + "/UpdateTavri.exe");
    // A hold on another volume, which the unmount must not wait for.
    const FileHold elsewhere(volume("B2"), volume("B2") + "/UpdateTavri.exe");

    // Runs until it waits.
    QCoro::Task<bool> unmounting = manager.unmount(devices()[0]);
    // The wait is logged once, naming the listed path and each held file in the form it was held.
    EXPECT_TRUE(log.contains(QStringLiteral("📱 Ejecting %1 once %2, %3 closed")
                                 .arg(linked, linked + "/Maps/alps.map", resolved + "/UpdateTavri.exe")));
    // After each queue settles, the hook has still not run; releasing the last hold lets the
    // unmount finish.
    for (auto* hold : {&download, &writer}) {
        ASSERT_TRUE(testing_support::settleQueued());
        EXPECT_TRUE(unmounted.isEmpty());
        hold->reset();
    }
    EXPECT_TRUE(testing_support::await(std::move(unmounting)));
    // The hook gets the path the device list knows, the link.
    EXPECT_EQ(unmounted, QStringList{linked});
}

// An update whose stop takes as long as the test wants: the eject must wait for it.
class SlowStop : public TestUpdate {
public:
    using TestUpdate::TestUpdate;
    // Returns at once without unregistering, so the run counts as going on until the test
    // unregisters it.
    QCoro::Task<> stop() override {
        ++stops;
        co_return;
    }
    int stops = 0;
};

// The eject stops the runs on its own device, none of another's, and unmounts only
// once they have ended; while it waits it says every 10 s what for, and nothing opens
// a file on the volume meanwhile.
TEST_F(DeviceManagerTest, UnmountEndsTheRunsOnItsVolumeFirstAndSaysWhatItWaitsFor) {
    const QString a = volume("A");
    const QString b = volume("B");
    manager.refresh(QStringList{a, b});
    ASSERT_EQ(devices().size(), 2u);
    std::vector<std::shared_ptr<SlowStop>> updates;
    for (const auto& device : devices()) {
        updates.push_back(std::make_shared<SlowStop>(updater->tag()));
        // Each device gets its own running update, registered with the manager.
        device->setUpdate(updates.back());
        manager.registerUpdate(updates.back(), *device);
    }
    bool unmounted = false;
    manager.setOnUnmount([&](QString) -> QCoro::Task<bool> {
        unmounted = true;
        co_return true;
    });
    QCoro::Task<bool> unmounting = manager.unmount(devices()[0]);
    ASSERT_TRUE(testing_support::settleQueued());
    // Only the ejecting device's update is stopped.
    EXPECT_EQ(updates[0]->stops, 1);
    EXPECT_EQ(updates[1]->stops, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("📱 Ejecting %1 once its updates test ended").arg(a)));
    // While the volume is ejecting, a hold on it is refused, and a hold on the other volume is
    // granted.
    EXPECT_FALSE(FileHold(a, a + "/UpdateTavri.exe").granted());
    EXPECT_TRUE(FileHold(b, b + "/UpdateTavri.exe").granted());

    // After ten seconds of waiting, the manager logs what it still waits for.
    clock.advance(10s);
    EXPECT_EQ(log.lines.last(), QStringLiteral("📱 Ejecting %1 still waits for the updates test").arg(a));
    EXPECT_FALSE(unmounted);
    manager.unregisterUpdate(updates[1], *devices()[1]);  // another volume's run changes nothing
    ASSERT_TRUE(testing_support::settleQueued());
    EXPECT_FALSE(unmounted);

    manager.unregisterUpdate(updates[0], *devices()[0]);
    // Unregistering the ejecting device's own run lets the unmount go on to the hook.
    EXPECT_TRUE(testing_support::await(std::move(unmounting)));
    EXPECT_TRUE(unmounted);
    // Ejected: the volume takes files again, should it stay.
    EXPECT_TRUE(FileHold(a, a + "/UpdateTavri.exe").granted());
}

// A refused unmount says why, as far as the program can tell.
TEST_F(DeviceManagerTest, RefusedUnmountSaysWhy) {
    const QString b = volume("B");
    manager.refresh(QStringList{b});
    const auto device = devices()[0];
    const QString file = b + "/UpdateTavri.exe";
    std::unique_ptr<FileHold> opened;
    struct Case {
        const char* name;
        bool mounted;
        bool opensFile;  // something tries to open a file on the volume while it is unmounted
        QString why;
    };
    // The logged reason depends on whether the drives hook still lists the volume after the
    // refusal.
    const QString refused = QStringLiteral("the system refused to unmount it, with no file of this program open on it");
    const Case cases[] = {
        {"refused", true, false, refused},
        {"gone", false, false, QStringLiteral("it is no longer mounted")},
        // Nothing opens a file on a volume that is being ejected.
        {"opened", true, true, refused},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Captures each by reference, so the hook reads the current case whenever it is called.
        manager.setOnGetDrives([&] { return each.mounted ? QStringList{b} : QStringList{}; });
        manager.setOnUnmount([&](QString) -> QCoro::Task<bool> {
            if (each.opensFile)
                opened = std::make_unique<FileHold>(b, file);
            // false stands for the system refusing the unmount.
            co_return false;
        });
        EXPECT_FALSE(testing_support::await(manager.unmount(device)));
        EXPECT_EQ(log.lines.last(), QStringLiteral("📱 Could not eject %1: %2").arg(b, each.why));
        if (each.opensFile) {
            ASSERT_TRUE(opened);
            // A file opened during the hook is refused, since the volume is still being ejected.
            EXPECT_FALSE(opened->granted());
        }
        // Drops the hold before the next case.
        opened.reset();
    }
}

TEST_F(DeviceManagerTest, InitRefreshesEveryUpdaterThenIdentifies) {
    const auto second = std::make_shared<TestUpdater>(QStringLiteral("second"));
    manager.registerUpdater(second);
    const QString b = volume("B");
    manager.setOnGetDrives([b] { return QStringList{b}; });

    // A failed refresh still lets the volumes present at start be identified.
    second->failRefresh = true;
    // The second updater's failure propagates, but only after the volumes present were identified.
    EXPECT_THROW(testing_support::await(manager.init()), toolkit::Error);
    // The first updater's refresh still ran once.
    EXPECT_EQ(updater->refreshes, 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(devices().size(), 1u);

    second->failRefresh = false;
    testing_support::await(manager.init());
    // The failed refresh counted too, so the second updater has refreshed twice.
    EXPECT_EQ(second->refreshes, 2);
    EXPECT_EQ(devices().size(), 1u);
}

TEST_F(DeviceManagerTest, AVolumePluggedDuringAnotherChainStaysListed) {
    const QString a = volume("A");
    const QString b = volume("B");
    QStringList mounted{a};
    manager.setOnGetDrives([&mounted] { return mounted; });
    // A's chain starts at 0 s, with passes at 2, 4, ..., 14 s.
    manager.refresh(mounted, 7);
    clock.advance(1500ms);
    mounted.append(b);
    // At 1.5 s a second chain starts, with passes at 3.5, 5.5, ..., 15.5 s.
    manager.refresh(mounted, 7);
    ASSERT_EQ(devices().size(), 2u);
    const auto deviceB = devices()[1];

    // Both chains run out; every pass of either sees both volumes.
    int passes = 0;
    manager.devices.addListener([&] {
        ++passes;
        EXPECT_EQ(devices().size(), 2u);
        EXPECT_EQ(devices().back(), deviceB);
    });
    // Advancing to 16.5 s runs seven remaining passes of each chain, 14 in all.
    clock.advance(15s);
    EXPECT_EQ(passes, 14);
    // Each chain logs one Found line at its end, and B is detected only once.
    EXPECT_EQ(countLines("📱 Found 2 devices"), 2);
    EXPECT_EQ(countLines(QStringLiteral("📱 Detecting device from %1 ...").arg(b)), 1);
}

}  // namespace
