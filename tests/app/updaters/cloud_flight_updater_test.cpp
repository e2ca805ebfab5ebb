#include "updater/updaters/cloud_flight_updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/local_files.h"
#include "support/members_of.h"
#include "support/progress_steps.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "toolkit/simulated_platform.h"
#include "updater/devices/device_manager.h"
#include "updater/path_store.h"
#include "updater/updaters/cloud_flight_update.h"
#include "utils/injector.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::membersOf;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

using testing_support::contentOf;
using testing_support::putFile;

class CloudFlightUpdaterTest : public testing_support::CloudFixture {
protected:
    CloudFlightUpdaterTest() {
        platform->supportPath = support.path();
        toolkit::Platform::setCurrent(platform);
        Injector::addSingleton(cloud);
        manager.registerUpdater(updater);
    }
    ~CloudFlightUpdaterTest() override {
        Injector::reset();
        toolkit::Platform::setCurrent(nullptr);
    }

    std::shared_ptr<CloudFlightUpdate> analysed(const std::shared_ptr<Device>& device) {
        await(updater->analyse(device));
        return std::dynamic_pointer_cast<CloudFlightUpdate>(device->getUpdate(*updater));
    }
    static QString folderOf(const Device& device) {
        return QDir(device.rootPath).filePath(CloudFlightUpdater::flightsFolder(device));
    }
    static QStringList flightFiles(const Device& device) {
        return QDir(folderOf(device)).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    }
    // The flight names "Hist.json" holds for the account and the device.
    static QStringList recorded(const QString& account, const Device& device) {
        const UploadHistory history = UploadHistory::fromFile(PathStore::uploadHistory());
        const auto* accountEntry = history.accounts.lookup(account);
        const auto* deviceEntry = accountEntry ? accountEntry->devices.lookup(*device.deviceKey) : nullptr;
        QStringList names;
        if (deviceEntry) {
            for (const auto& [name, file] : deviceEntry->files)
                names.append(name);
        }
        return names;
    }
    std::vector<sim::FlightUpload> uploadsOf(const Device& device) {
        std::vector<sim::FlightUpload> uploads;
        for (auto& upload : servers.state().cloud().uploads()) {
            if (upload.deviceKey == testing_support::CloudVolumes::key(device))
                uploads.push_back(std::move(upload));
        }
        return uploads;
    }
    void addAccount() {
        servers.state().cloud().update([](sim::CloudContent& content) {
            content.accounts.push_back({1002, "bo.ridge@example.com", "Bo", "Ridge", {}, {}});
        });
    }
    std::size_t uploadRequests() { return servers.state().log().of("flights", "/v1/flights/upload").size(); }
    qsizetype finishedRuns() const { return log.lines.count(QStringLiteral("🔄 Update of upload done")); }

    QTemporaryDir support;
    std::shared_ptr<toolkit::SimulatedPlatform> platform =
        std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
    DeviceManager manager;
    std::shared_ptr<CloudFlightUpdater> updater = std::make_shared<CloudFlightUpdater>(*cloud);
};

TEST_F(CloudFlightUpdaterTest, NewFlightsAreUploadedOnceAndRecorded) {
    // An account apiece: the service refuses a flight its account already holds.
    addAccount();
    const struct {
        const DeviceType& type;
        std::uint64_t account;
        QString email;
    } cases[] = {{DeviceType::tavriB, 1001, QStringLiteral("ada.glider@example.com")},
                 {DeviceType::drovo, 1002, QStringLiteral("bo.ridge@example.com")}};
    for (const auto& test : cases) {
        const DeviceType* type = &test.type;
        SCOPED_TRACE(type->value.toStdString());
        const auto device = signedIn(*type, test.account);
        const QString folder = folderOf(*device);
        EXPECT_TRUE(
            folder.endsWith(type == &DeviceType::drovo ? QStringLiteral("/flights") : QStringLiteral("/Flights")));
        const QStringList made = flightFiles(*device);
        ASSERT_EQ(made.size(), 2);
        ASSERT_TRUE(putFile(QDir(folder).filePath(QStringLiteral("empty.igc")), {}));
        ASSERT_TRUE(
            putFile(QDir(folder).filePath(QStringLiteral("Flug über den Ölberg.igc")), "AXQM\r\nHFDTE010721\r\n"));
        // Answered 409: the account holds its content already.
        ASSERT_TRUE(
            putFile(QDir(folder).filePath(QStringLiteral("copy.IGC")), contentOf(QDir(folder).filePath(made[0]))));
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("archive")));
        ASSERT_TRUE(QFile::link(QDir(folder).filePath(made[1]), QDir(folder).filePath(QStringLiteral("link.igc"))));
        const QStringList expected = {made[0], made[1], "Flug über den Ölberg.igc", "copy.IGC", "empty.igc"};

        log.lines.clear();
        const auto update = analysed(device);
        ASSERT_TRUE(update);
        EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), expected);
        EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found 5 flights to upload")));
        const testing_support::ProgressSteps steps(update->progress);
        await(updater->update(device));
        ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));

        EXPECT_EQ(steps.values, (std::vector<double>{0.0, 0.2, 0.4, 0.6, 0.8, 1.0}));
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(manager.updatesInProgress(*device));
        EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), QStringList{QStringLiteral("copy.IGC")});
        EXPECT_EQ(recorded(QString::number(test.account), *device),
                  (QStringList{made[0], made[1], "Flug über den Ölberg.igc", "empty.igc"}));
        EXPECT_TRUE(log.contains(QStringLiteral("☁️ Flight copy.IGC not uploaded on %1's cloud").arg(test.email)));
        EXPECT_TRUE(log.contains(QStringLiteral("☁️ Flight empty.igc uploaded on %1's cloud").arg(test.email)));

        // The service got each file whole, described by its hash, size and name.
        const auto uploads = uploadsOf(*device);
        ASSERT_EQ(uploads.size(), 4u);
        for (const auto& upload : uploads) {
            const QString name = QString::fromStdString(upload.filename);
            EXPECT_EQ(QByteArray::fromStdString(upload.bytes), contentOf(QDir(folder).filePath(name)))
                << upload.filename;
            EXPECT_EQ(upload.account, test.account);
            EXPECT_EQ(QString::fromStdString(upload.hash), Flight::fromFile(QDir(folder).filePath(name), true)->hash());
        }
        for (const auto& request : servers.state().log().of("flights", "/v1/flights/upload"))
            EXPECT_NE(request.status, 400) << request.header("upload-length");
        EXPECT_TRUE(std::ranges::any_of(uploads, [](const auto& upload) { return upload.bytes.empty(); }));

        // Reconnected: only the flight the service refused is offered again.
        EXPECT_EQ(membersOf(analysed(testing_support::CloudVolumes::reconnected(*device))->toUpload, &Flight::filename),
                  QStringList{QStringLiteral("copy.IGC")});
    }
}

TEST_F(CloudFlightUpdaterTest, ACancelLetsTheUploadUnderWayFinishAndKeepsTheRecord) {
    const auto device = signedIn();
    ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("2021-06-30-third.IGC")), "AXQM\r\nthird\r\n"));
    const auto update = analysed(device);
    ASSERT_EQ(update->toUpload.size(), 3u);
    // Every answer is held until released; the route runs first, so each upload is accepted.
    servers.state().faults().set("flights", "/v1/flights/upload", sim::Fault::holdAfter(0));

    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return uploadRequests() == 1; }, {.timeout = 30s}));
    servers.state().releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return uploadRequests() == 2; }, {.timeout = 30s}));
    bool cancelled = false;
    toolkit::spawn([](std::shared_ptr<CloudFlightUpdate> running, bool& done) -> QCoro::Task<> {
        co_await running->cancel();
        done = true;
    }(update, cancelled));
    servers.state().releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return cancelled; }, {.timeout = 30s}));

    const QStringList flights = flightFiles(*device);
    EXPECT_FALSE(update->progress.value());
    EXPECT_EQ(finishedRuns(), 0);
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_EQ(uploadRequests(), 2u);
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), (QStringList{flights[0], flights[1]}));
    EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), QStringList{flights[2]});

    servers.state().faults().clearAll();
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));
    EXPECT_EQ(uploadRequests(), 3u);
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), flights);
    EXPECT_EQ(uploadsOf(*device).size(), 3u);
}

TEST_F(CloudFlightUpdaterTest, TwoDevicesOnTwoAccountsEachUploadToTheirOwn) {
    addAccount();
    const auto ada = signedIn(DeviceType::tavriB, 1001);
    const auto bo = signedIn(DeviceType::tavriB, 1002);
    // A record written before is kept too.
    const auto other = volumes.paired();
    UploadHistory earlier;
    earlier.setAsUploaded(Flight(QStringLiteral("old.igc"), QByteArray("old"), DateTime::now()),
                          *cloud->isLoggedInSync(*ada), *other);
    earlier.toFile(PathStore::uploadHistory());

    // Analysed one after the other, run at the same time.
    const auto adaUpdate = analysed(ada);
    const auto boUpdate = analysed(bo);
    EXPECT_EQ(adaUpdate->account->numericId, QStringLiteral("1001"));
    EXPECT_EQ(boUpdate->account->numericId, QStringLiteral("1002"));
    toolkit::spawn(updater->update(ada));
    toolkit::spawn(updater->update(bo));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 2; }, {.timeout = 30s}));

    for (const auto& upload : uploadsOf(*ada))
        EXPECT_EQ(upload.account, 1001u);
    for (const auto& upload : uploadsOf(*bo))
        EXPECT_EQ(upload.account, 1002u);
    EXPECT_EQ(uploadsOf(*ada).size(), 2u);
    EXPECT_EQ(uploadsOf(*bo).size(), 2u);
    EXPECT_EQ(recorded(QStringLiteral("1001"), *ada), flightFiles(*ada));
    EXPECT_EQ(recorded(QStringLiteral("1002"), *bo), flightFiles(*bo));
    EXPECT_EQ(recorded(QStringLiteral("1001"), *other), QStringList{QStringLiteral("old.igc")});
}

TEST_F(CloudFlightUpdaterTest, AFlightGoneBeforeTheRunStaysListedAndTheOthersGoOn) {
    const auto device = signedIn();
    const QStringList flights = flightFiles(*device);
    const auto update = analysed(device);
    ASSERT_TRUE(QFile::remove(QDir(folderOf(*device)).filePath(flights[0])));

    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Flight %1 could not be read").arg(flights[0])));
    EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), QStringList{flights[0]});
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), QStringList{flights[1]});
}

}  // namespace
