/*
 * Exercises an updater's run lifecycle and its cloud status reports, using a device manager, a
 * device on a temporary volume and simulated servers. The fixture writes a device key into the
 * volume, creates the device and awaits the updater's analysis of it, so that getUpdate later
 * finds an update on the device. The run tests register the updater and drive update, done and
 * cancel while watching updatesInProgress and the update's progress. The report tests send
 * statuses through an injected or a given Cloud and read back what the simulated status server
 * recorded. The injector is reset on teardown, so a Cloud singleton added in one test is gone in
 * the next.
 */
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#include "cloud/cloud.h"
#include "devices/volume_files.h"
#include "sim/fault.h"
#include "support/caught_errors.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "updaters/test_updater.h"
#include "utils/injector.h"
#include "utils/server_config.h"

using namespace quenmar;
using SimJson = nlohmann::ordered_json;  // the simulator's records
using test_updater::TestUpdate;
using test_updater::TestUpdater;
using testing_support::CaughtErrors;
using testing_support::LoopbackServer;
using testing_support::pumpUntil;

namespace {

class UpdaterTest : public ::testing::Test {
protected:
    QTemporaryDir volume;
    DeviceManager manager;
    std::shared_ptr<TestUpdater> updater = std::make_shared<TestUpdater>();
    std::shared_ptr<Device> device;

    // The key file is written before Device::create; its content is the id that every status
    // report below is expected to carry.
    UpdaterTest() {
        volume_files::write(volume.path(), ".kivara/device_key.txt", "key-7\n");
        device = Device::create(DeviceType::tavriC, volume.path(), QStringLiteral("99"));
        testing_support::await(updater->analyse(device));
    }
    // Removes any Cloud singleton a test registered, so a test that adds none sees updater->cloud
    // as null.
    ~UpdaterTest() override { Injector::reset(); }
};

TEST_F(UpdaterTest, UpdateIsRunningFromItsStartUntilItsRunEnds) {
    // Registration lets the manager count this updater's run in updatesInProgress.
    manager.registerUpdater(updater);
    auto& update = *device->getUpdate(*updater);
    testing_support::await(updater->update(device));
    EXPECT_TRUE(updater->runningWhenStarted);
    EXPECT_EQ(updater->progressWhenStarted, 0.0);  // shown as running before its first step
    EXPECT_TRUE(manager.updatesInProgress(*device));
    updater->done();
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_FALSE(update.progress.value());

    // A second update while one runs starts nothing: one run, one registration.
    testing_support::await(updater->update(device));
    // Keeps the done callback of the run now going; after that run is cancelled and another
    // starts, calling this copy must leave the new run alone.
    const auto firstDone = updater->done;
    testing_support::await(updater->update(device));
    EXPECT_EQ(updater->runs, 2);
    // Cancelling ends the run without done, and also clears its progress.
    testing_support::await(update.cancel());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_FALSE(update.progress.value());
    // A late done of an ended run ends nothing else.
    testing_support::await(updater->update(device));
    // firstDone belongs to the cancelled run, so the run started just above is still in progress
    // afterwards.
    firstDone();
    EXPECT_TRUE(manager.updatesInProgress(*device));
    updater->done();
    EXPECT_FALSE(manager.updatesInProgress(*device));

    // A run that raises ends too, and its error goes on to the caller.
    updater->failRun = true;
    EXPECT_THROW(testing_support::await(updater->update(device)), toolkit::Error);
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_FALSE(update.progress.value());
}

TEST_F(UpdaterTest, UpdateNeedsARegisteredUpdaterAndAnAttachedUpdate) {
    EXPECT_THROW(testing_support::await(updater->update(device)), toolkit::Error);
    manager.registerUpdater(updater);
    const auto bare = Device::create(DeviceType::tavriC, volume.path() + "/other", QStringLiteral("1"));
    EXPECT_THROW(testing_support::await(updater->update(bare)), toolkit::Error);
}

TEST_F(UpdaterTest, StatusReportsCarryTheRoundedPercentageThroughTheRegisteredCloud) {
    testing_support::SimulatedServers servers;
    const CloudServerConfig config(QStringLiteral("test"), servers.config());
    // The updater below is built without a cloud and picks up this singleton, as the last check of
    // the test shows.
    Injector::addSingleton(std::make_shared<Cloud>(config));

    auto& update = *device->getUpdate(*updater);
    // Progress goes out as a whole percentage rounded to the nearest value, with halves going up.
    // For example, 0.125 gives 12.5 and is sent as 13, and 0.456 gives 45.6 and is sent as 46.
    // Absent progress is sent as JSON null.
    const std::vector<std::pair<std::optional<double>, SimJson>> cases = {
        {0.125, 13}, {0.5, 50}, {1.0, 100}, {0.456, 46}, {std::nullopt, nullptr}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        update.progress.setValue(cases[i].first);
        updater->sendStatusUpdate(CloudStatus::updatingFirmware, update, *device);
        // Sending is asynchronous, so the loop pumps until the i-th report has arrived and only
        // then reads it.
        ASSERT_TRUE(pumpUntil([&] { return servers.state().statusReports().size() == i + 1; }));
        const auto report = servers.state().statusReports()[i];
        EXPECT_EQ(report["statusValue"], cases[i].second);
        EXPECT_EQ(report["id"], "key-7");
    }
    EXPECT_EQ(updater->cloud.get(), &Injector::get<Cloud>());
}

// Without any Cloud, the failed send is caught as an error and not thrown to the caller, and the
// updater's cloud stays null.
TEST_F(UpdaterTest, AReportWithoutCloudIsAnErrorAndOneOutOfReachOneLine) {
    CaughtErrors caught;
    testing_support::LogCapture log;
    updater->sendStatusUpdate(CloudStatus::updatingFirmware, *device->getUpdate(*updater), *device);
    EXPECT_EQ(caught.errors.size(), 1);
    EXPECT_EQ(updater->cloud.get(), nullptr);

    // A status server out of reach is one line of the log, and no error.
    auto servers = ServerConfig::builtIn();
    {
        // The server is started only to get a URL. It is destroyed when the block ends, so the URL
        // points at a port nobody listens on.
        LoopbackServer closed;
        closed.start();
        servers.cloudStatusUrl = closed.url();
    }
    const CloudServerConfig config(QStringLiteral("test"), servers);
    Cloud cloud(config);
    // This updater is given the Cloud directly instead of through the injector.
    const auto cloudUpdater = std::make_shared<TestUpdater>(cloud);
    cloudUpdater->sendStatusUpdate(CloudStatus::downloadingMaps, *device->getUpdate(*updater), *device);
    // Only the prefix is matched, because the reason that follows the colon comes from the network
    // layer.
    const QString line = QStringLiteral("☁️ Status update (DOWNLOADING_MAPS) not sent for key-7: ");
    EXPECT_TRUE(pumpUntil([&] { return log.indexOf(line) >= 0; }));
    // Still one: the unreachable server adds a log line but no caught error.
    EXPECT_EQ(caught.errors.size(), 1);
}

TEST_F(UpdaterTest, ReportsWaitBehindAStalledOneWithoutRepeats) {
    testing_support::SimulatedServers servers;
    const CloudServerConfig config(QStringLiteral("test"), servers.config());
    Injector::addSingleton(std::make_shared<Cloud>(config));
    manager.registerUpdater(updater);
    // The stall holds every request to the status endpoint until releaseStalls.
    servers.state().faults().set("status", "/api/devices", sim::Fault::stall());

    // A run cancelled after its 40th step, the same status for a second device,
    // and two sign-ins of the first device, the second paired twice.
    const testing_support::SpawnedTasks sending;
    auto& run = *device->getUpdate(*updater);
    QTemporaryDir otherVolume;
    volume_files::write(otherVolume.path(), ".kivara/device_key.txt", "key-8\n");
    const auto otherDevice = Device::create(DeviceType::tavriC, otherVolume.path(), QStringLiteral("98"));
    TestUpdate other(QStringLiteral("test"));
    TestUpdate firstSignIn(QStringLiteral("auth"));
    TestUpdate secondSignIn(QStringLiteral("auth"));
    testing_support::await(updater->update(device));
    // Run progress goes 0.01 to 0.40 and other's goes 0.005 to 0.20. Only the first value of each
    // is sent at once; the later ones overwrite the value that waits.
    for (int step = 1; step <= 40; ++step) {
        run.progress.setValue(step / 100.0);
        other.progress.setValue(step / 200.0);
        updater->sendStatusUpdate(CloudStatus::updatingFirmware, run, *device);
        updater->sendStatusUpdate(CloudStatus::updatingFirmware, other, *otherDevice);
    }
    // The run is cancelled after its 40th step, while its first report is still held.
    testing_support::await(run.cancel());
    updater->sendStatusUpdate(CloudStatus::loggedIn, firstSignIn, *device);
    updater->sendStatusUpdate(CloudStatus::loggedIn, secondSignIn, *device);
    updater->sendStatusUpdate(CloudStatus::paired, secondSignIn, *device);
    updater->sendStatusUpdate(CloudStatus::paired, secondSignIn, *device);

    // While the endpoint stalls it holds one report per update object and status; the
    // latest value of each waits behind it, and goes once it is answered.
    const auto reports = [&] { return servers.state().statusReports(); };
    // Five requests are held: firmware for run and for other, logged-in for each sign-in object,
    // and paired for the second sign-in. The repeated paired call waits behind its own held one.
    ASSERT_TRUE(pumpUntil([&] { return reports().size() >= 5; }));
    // Taken before the release, so each waiting report, stamped when it is actually sent, must be
    // at or after this time.
    const qint64 released = QDateTime::currentMSecsSinceEpoch();
    servers.state().faults().clearAll();
    servers.state().releaseStalls();
    ASSERT_TRUE(sending.settle());
    // The five held reports plus the three that waited: 40 for run, 20 for other, and the second
    // paired report.
    ASSERT_EQ(reports().size(), 8u);

    // A new run may send its first value again; a repeat within the run is dropped.
    testing_support::await(updater->update(device));
    run.progress.setValue(0.4);
    updater->sendStatusUpdate(CloudStatus::updatingFirmware, run, *device);
    ASSERT_TRUE(pumpUntil([&] { return reports().size() == 9; }));
    // The same 40 again within this run is dropped; only the 41 below goes out.
    updater->sendStatusUpdate(CloudStatus::updatingFirmware, run, *device);
    run.progress.setValue(0.41);
    updater->sendStatusUpdate(CloudStatus::updatingFirmware, run, *device);
    ASSERT_TRUE(pumpUntil([&] { return reports().size() >= 10; }));

    std::map<std::string, std::vector<SimJson>> values;  // by device key and status
    for (const auto& report : reports())
        values[report["id"].get<std::string>() + " " + report["statusId"].get<std::string>()].push_back(
            report["statusValue"]);
    // 1 and 40 come from the cancelled run, then 40 and 41 from the new one.
    EXPECT_EQ(values["key-7 UPDATING_FIRMWARE"], (std::vector<SimJson>{1, 40, 40, 41}));
    // The first value 0.005 gives 0.5, which rounds up to 1; the last value 0.20 gives 20.
    EXPECT_EQ(values["key-8 UPDATING_FIRMWARE"], (std::vector<SimJson>{1, 20}));
    EXPECT_EQ(values["key-7 LOGGED_IN"], (std::vector<SimJson>{nullptr, nullptr}));
    EXPECT_EQ(values["key-7 PAIRED"], (std::vector<SimJson>{nullptr, nullptr}));
    // Those that waited are stamped when sent.
    for (std::size_t i = 5; i < 8; ++i)
        EXPECT_GE(reports()[i]["lastUpdate"].get<qint64>(), released);
}

}  // namespace
