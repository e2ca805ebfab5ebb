/*
 * Tests CloudFlightUpdater against the simulated flights service. Each test signs in a device
 * whose flights folder the fixture fills, adds or changes files, and analyses to get a
 * CloudFlightUpdate listing the flights to upload. It then runs update and pumps until a done or
 * failed line ends the run. Outcomes are read from the uploads the server stored, its request log,
 * and the Hist.json upload history that UploadHistory reads back from the simulated platform's
 * temporary support folder. FileWatch counts kernel events on that record to bound its reads and
 * writes, and otherDevicesRecord builds a record just under its cap.
 */
#include "updater/updaters/cloud_flight_updater.h"

#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "cloud/cloud.h"
#include "cloud/upload_history.h"
#include "sim/fault.h"
#include "support/cloud_fixture.h"
#include "support/local_files.h"
#include "support/loop_watch.h"
#include "support/members_of.h"
#include "support/progress_steps.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "toolkit/every_turn.h"
#include "toolkit/simulated_platform.h"
#include "updater/devices/device_manager.h"
#include "updater/path_store.h"
#include "updater/updaters/cloud_flight_update.h"
#include "utils/file_descriptor.h"
#include "utils/held_files.h"
#include "utils/injector.h"
#include "utils/record_file.h"
#include "utils/volume_file.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::membersOf;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

using testing_support::contentOf;
using testing_support::putFile;

// Counts, through the kernel, how often a file of a folder was opened and how often
// a file was renamed over it: the reads and the whole writes of a record.
class FileWatch {
public:
    // Watches the folder rather than the file: a write that renames a new file over the record
    // shows as IN_MOVED_TO on the folder, and a watch on the file itself would be lost with that
    // rename.
    FileWatch(const QString& folder, QString name) : name_(std::move(name)) {
        EXPECT_GE(::inotify_add_watch(fd_.get(), QFile::encodeName(folder).constData(), IN_OPEN | IN_MOVED_TO), 0);
    }
    struct Counts {
        int opened = 0;
        int replaced = 0;
    };
    // The events so far.
    Counts counts() {
        // The descriptor is non-blocking, so read returns -1 once no events are queued, which ends
        // the loop instead of blocking. Events vary in length, a header plus len name bytes, so
        // the cursor advances by both. Only events whose name equals the watched name are counted,
        // and counts_ adds up across calls.
        alignas(inotify_event) char buffer[64 << 10];
        for (ssize_t length; (length = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && QFile::decodeName(event->name) == name_)
                    ++((event->mask & IN_OPEN) ? counts_.opened : counts_.replaced);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts_;
    }

private:
    // Declared before name_, so the inotify instance exists before anything else is set up;
    // FileDescriptor owns it.
    FileDescriptor fd_{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
    QString name_;
    Counts counts_;
};

// A valid record of another device's flights "f000000.igc", "f000001.igc", ...,
// filled to size bytes as the program writes it; their upload days grow with their
// number, so the first are the oldest. Long hashes keep the flights few: the
// sanitizer build takes long over each.
struct OtherDevicesRecord {
    QByteArray bytes;
    int flights = 0;
};
// Every entry has the same length E while numbers fit the six zero-padded digits, and uploaded is
// 40000 plus the number, so name order, number order and upload order all agree. The result is
// exactly size bytes: head, then entries with commas, the last one padded, then tail.
OtherDevicesRecord otherDevicesRecord(qint64 size) {
    const QByteArray head = R"({"accounts":{"1001":{"devices":{"other-device":{"files":{)";
    const QByteArray tail = "}}}}}}";
    const auto entry = [](int number, const QByteArray& padding) {
        return "\"f" + QByteArray::number(number).rightJustified(6, '0') + padding + R"(.igc":{"hash":")" +
               QByteArray(1000, 'h') + R"(","size":1000,"changed":44000.5,"uploaded":)" +
               QByteArray::number(40000 + number) + ".0}";
    };
    OtherDevicesRecord record{head};
    // Stops one entry short, then pads the last name to the byte.
    while (record.bytes.size() + 2 * entry(record.flights, {}).size() + 2 + tail.size() < size)
        record.bytes += entry(record.flights++, {}) + ',';
    const QByteArray last = entry(record.flights, {});
    // The padding is whatever the last unpadded entry and the tail leave free, so bytes + E +
    // padding + tail equals size.
    record.bytes += entry(record.flights++, QByteArray(size - record.bytes.size() - last.size() - tail.size(), 'p'));
    record.bytes += tail;
    return record;
}

// Points the simulated Linux platform's support path at the temporary folder, where Hist.json is
// then written, and makes it the current platform. The destructor clears it again, so no later
// test sees a folder that has been removed.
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
    // Lists only regular files, sorted by name, so folders and symbolic links never appear among
    // the flights.
    static QStringList flightFiles(const Device& device) {
        return QDir(folderOf(device)).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    }
    // The flight names "Hist.json" holds for the account and the device.
    static QStringList recorded(const QString& account, const Device& device) {
        return recorded(UploadHistory::fromFile(PathStore::uploadHistory()), account, device);
    }
    // Yields an empty list when the account or the device key has no entry, so a missing record
    // compares as no flights.
    static QStringList recorded(const UploadHistory& history, const QString& account, const Device& device) {
        const auto* accountEntry = history.accounts.lookup(account);
        const auto* deviceEntry = accountEntry ? accountEntry->devices.lookup(*device.deviceKey) : nullptr;
        QStringList names;
        if (deviceEntry) {
            for (const auto& [name, file] : deviceEntry->files)
                names.append(name);
        }
        return names;
    }
    // Keeps only the server's uploads made under this device's key.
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
    // Counts every request made to the upload route, including those refused or answered with a
    // fault.
    std::size_t uploadRequests() { return servers.state().log().of("flights", "/v1/flights/upload").size(); }
    // The runs that ended, done or failed.
    qsizetype finishedRuns() const {
        return log.lines.count(QStringLiteral("🔄 Update of upload done")) +
               log.lines.filter(QRegularExpression(QStringLiteral("^🔄 Update of upload failed: "))).size();
    }

    QTemporaryDir support;
    std::shared_ptr<toolkit::SimulatedPlatform> platform =
        std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
    DeviceManager manager;
    std::shared_ptr<CloudFlightUpdater> updater = std::make_shared<CloudFlightUpdater>(*cloud);
};

TEST_F(CloudFlightUpdaterTest, NewFlightsAreUploadedOnceAndRecorded) {
    // An account apiece: the service refuses a flight its account already holds.
    addAccount();
    // One device type per account, each with its own folder naming: drovo writes "flights", the
    // other "Flights".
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
        // The fixture puts two flights on a freshly signed-in device.
        const QStringList made = flightFiles(*device);
        ASSERT_EQ(made.size(), 2);
        ASSERT_TRUE(putFile(QDir(folder).filePath(QStringLiteral("empty.igc")), {}));
        ASSERT_TRUE(
            putFile(QDir(folder).filePath(QStringLiteral("Flug über den Ölberg.igc")), "AXQM\r\nHFDTE010721\r\n"));
        // Answered 409: the account holds its content already, which counts as uploaded.
        ASSERT_TRUE(
            putFile(QDir(folder).filePath(QStringLiteral("copy.IGC")), contentOf(QDir(folder).filePath(made[0]))));
        // Neither the folder nor the symbolic link is offered, as flightFiles and the analysis
        // skip them.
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

        // Five flights give steps of 1/5: 0 before the first, then 0.2 after each one, up to 1.0.
        EXPECT_EQ(steps.values, (std::vector<double>{0.0, 0.2, 0.4, 0.6, 0.8, 1.0}));
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(manager.updatesInProgress(*device));
        EXPECT_TRUE(update->toUpload.empty());
        EXPECT_EQ(recorded(QString::number(test.account), *device),
                  (QStringList{made[0], made[1], "Flug über den Ölberg.igc", "copy.IGC", "empty.igc"}));
        EXPECT_TRUE(log.contains(QStringLiteral("☁️ Flight copy.IGC is already on %1's cloud").arg(test.email)));
        EXPECT_EQ(log.lines.back(), QStringLiteral("🔄 Update of upload done"));
        EXPECT_TRUE(log.contains(QStringLiteral("☁️ Flight empty.igc uploaded on %1's cloud").arg(test.email)));

        // The service got each file whole, described by its hash, size and name.
        const auto uploads = uploadsOf(*device);
        // Five flights were sent, but copy.IGC was answered 409 and not stored again, which leaves
        // 4.
        ASSERT_EQ(uploads.size(), 4u);
        for (const auto& upload : uploads) {
            const QString name = QString::fromStdString(upload.filename);
            EXPECT_EQ(QByteArray::fromStdString(upload.bytes), contentOf(QDir(folder).filePath(name)))
                << upload.filename;
            EXPECT_EQ(upload.account, test.account);
            // The hash sent must equal the one Flight::fromFile computes from the file on the
            // device.
            EXPECT_EQ(QString::fromStdString(upload.hash), Flight::fromFile(QDir(folder).filePath(name), true)->hash());
        }
        for (const auto& request : servers.state().log().of("flights", "/v1/flights/upload"))
            EXPECT_NE(request.status, 400) << request.header("upload-length");
        // empty.igc was stored with no bytes, so an empty flight is uploaded like any other.
        EXPECT_TRUE(std::ranges::any_of(uploads, [](const auto& upload) { return upload.bytes.empty(); }));

        // Reconnected: nothing is offered again.
        EXPECT_TRUE(analysed(signedInAgain(*device))->toUpload.empty());
    }
}

// Flights the account holds while Hist.json lacks them (uploaded from another
// computer, or the record lost): the cloud's 409 records them, and the run is done.
struct RecordGap {
    const char* name;
    bool damaged;  // else there is no record at all
};
// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const RecordGap& gap, std::ostream* out) { *out << gap.name; }
class FlightsTheCloudHolds : public CloudFlightUpdaterTest, public testing::WithParamInterface<RecordGap> {};

TEST_P(FlightsTheCloudHolds, HealAGapInTheRecord) {
    const auto device = signedIn();
    const QString folder = folderOf(*device);
    QStringList held = flightFiles(*device);
    ASSERT_TRUE(putFile(QDir(folder).filePath(QStringLiteral("new.igc")), "AXQM\r\nnew\r\n"));
    UploadHistory lost;
    // Stores each fixture flight on the server as already uploaded under this device's key. The
    // same flights go into a local record, which is written only in the damaged case.
    for (const QString& name : held) {
        const auto flight = Flight::fromFile(QDir(folder).filePath(name), true);
        ASSERT_TRUE(flight);
        servers.state().cloud().addUpload({testing_support::CloudVolumes::defaultAccount,
                                           testing_support::CloudVolumes::key(*device), name.toStdString(),
                                           flight->hash()->toStdString(), flight->content->toStdString(), true});
        lost.setAsUploaded(*flight, QStringLiteral("1001"), *device->deviceKey);
    }
    const QString path = PathStore::uploadHistory();
    // Writes the full record, then keeps only its first half, so the file can no longer be parsed.
    if (GetParam().damaged) {
        lost.toFile(path);
        const QByteArray whole = contentOf(path);
        ASSERT_TRUE(putFile(path, whole.left(whole.size() / 2)));
    }

    const auto update = analysed(device);
    // With no usable record, both held flights and new.igc are offered, which makes 3.
    ASSERT_EQ(update->toUpload.size(), 3u);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));

    EXPECT_EQ(log.lines.back(), QStringLiteral("🔄 Update of upload done"));
    EXPECT_TRUE(update->toUpload.empty());
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), flightFiles(*device));
    for (const QString& name : held)
        EXPECT_TRUE(
            log.contains(QStringLiteral("☁️ Flight %1 is already on ada.glider@example.com's cloud").arg(name)));
    EXPECT_TRUE(log.contains(QStringLiteral("☁️ Flight new.igc uploaded on ada.glider@example.com's cloud")));
    // A damaged record is set aside under damagedSuffix; with no record there is nothing to set
    // aside.
    EXPECT_EQ(QFileInfo::exists(path + damagedSuffix), GetParam().damaged);
}

INSTANTIATE_TEST_SUITE_P(Gaps, FlightsTheCloudHolds,
                         testing::Values(RecordGap{"NoRecord", false}, RecordGap{"RecordCutShort", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudFlightUpdaterTest, ACancelLetsTheUploadUnderWayFinishAndKeepsTheRecord) {
    const auto device = signedIn();
    // Adds a third flight, so one upload remains after the cancel.
    ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("2021-06-30-third.IGC")), "AXQM\r\nthird\r\n"));
    const auto update = analysed(device);
    ASSERT_EQ(update->toUpload.size(), 3u);
    // Every answer is held until released; the route runs first, so each upload is accepted.
    servers.state().faults().set("flights", "/v1/flights/upload", sim::Fault::holdAfter(0));

    await(updater->update(device));
    // Waits for the first held request, releases it, and waits for the second, so the cancel comes
    // while the second is held.
    ASSERT_TRUE(pumpUntil([&] { return uploadRequests() == 1; }, {.timeout = 30s}));
    servers.state().releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return uploadRequests() == 2; }, {.timeout = 30s}));
    bool cancelled = false;
    // Parameters rather than captures keep update and the flag in the coroutine frame after the
    // temporary lambda is gone.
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
    // The upload under way finished and was recorded, and the third was never requested.
    EXPECT_EQ(uploadRequests(), 2u);
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), (QStringList{flights[0], flights[1]}));
    EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), QStringList{flights[2]});

    // With the faults gone, a new run uploads only the third flight, bringing the total to 3
    // requests and 3 uploads.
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
                          cloud->isLoggedInSync(*ada)->numericId, other->cloudKey().value_or(QString()));
    earlier.toFile(PathStore::uploadHistory());

    // Analysed one after the other, run at the same time.
    const auto adaUpdate = analysed(ada);
    const auto boUpdate = analysed(bo);
    EXPECT_EQ(adaUpdate->account->numericId, QStringLiteral("1001"));
    EXPECT_EQ(boUpdate->account->numericId, QStringLiteral("1002"));
    // Both runs are spawned without awaiting, so they overlap and share the one Hist.json.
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
    // old.igc survived both concurrent writes of the record.
    EXPECT_EQ(recorded(QStringLiteral("1001"), *other), QStringList{QStringLiteral("old.igc")});
}

TEST_F(CloudFlightUpdaterTest, AFlightGoneBeforeTheRunStaysListedAndTheOthersGoOn) {
    const auto device = signedIn();
    const QStringList flights = flightFiles(*device);
    const auto update = analysed(device);
    // The flight is removed after the analysis listed it, so reading it fails during the run.
    ASSERT_TRUE(QFile::remove(QDir(folderOf(*device)).filePath(flights[0])));

    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Flight %1 could not be read").arg(flights[0])));
    EXPECT_TRUE(log.contains(
        QStringLiteral("🔄 Update of upload failed: 1 of 2 flights not uploaded (Flight %1 could not be read)")
            .arg(flights[0])));
    // The flight that could not be read stays offered; the other is recorded.
    EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), QStringList{flights[0]});
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), QStringList{flights[1]});
}

TEST_F(CloudFlightUpdaterTest, AHistoryAtItsCapGivesUpTheOldestFlightsOfOtherDevicesAndStaysWhole) {
    const auto device = signedIn();
    const QString path = PathStore::uploadHistory();
    // Starts from a record of another device's flights a little under the upload history cap, so
    // this device's new entries would push it over.
    const OtherDevicesRecord before = otherDevicesRecord(record_caps::uploadHistory - 156);
    ASSERT_TRUE(putFile(path, before.bytes));

    await(updater->analyse(device), {.timeout = 60s});
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 60s}));

    EXPECT_LE(QFileInfo(path).size(), record_caps::uploadHistory);
    const UploadHistory written = UploadHistory::fromFile(path);
    EXPECT_FALSE(written.damaged);
    EXPECT_EQ(recorded(written, QStringLiteral("1001"), *device), flightFiles(*device));
    // Only the oldest few went, and the log says so.
    const auto* account = written.accounts.lookup(QStringLiteral("1001"));
    const auto* other = account ? account->devices.lookup(QStringLiteral("other-device")) : nullptr;
    ASSERT_TRUE(other);
    const auto& others = other->files;
    // Between 1 and 9 of the other device's entries were dropped.
    const int dropped = before.flights - int(others.size());
    EXPECT_GT(dropped, 0);
    EXPECT_LT(dropped, 10);
    // The files map yields names in order, and zero padding makes that number order, so the first
    // name left is f followed by the dropped count. For example, 3 dropped leaves "f000003.igc"
    // first, showing that the oldest went.
    EXPECT_EQ(others.begin()->first, QStringLiteral("f%1.igc").arg(dropped, 6, 10, QLatin1Char('0')));
    EXPECT_NE(log.indexOf(QStringLiteral("🔄 Hist.json would pass its cap of 16 MiB: dropped the ")), -1);
}

TEST_F(CloudFlightUpdaterTest, ManyFlightsReadTheRecordOnceAndWriteItAtMostOnceASecond) {
    const auto device = signedIn();
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("many-%1.igc").arg(i)),
                            "AXQM\r\nflight " + QByteArray::number(i) + "\r\n"));
    }
    // A record there before, so that each of its reads shows.
    UploadHistory earlier;
    earlier.setAsUploaded(Flight(QStringLiteral("old.igc"), QByteArray("old"), DateTime::now()), QStringLiteral("7"),
                          QStringLiteral("other-device"));
    earlier.toFile(PathStore::uploadHistory());
    FileWatch watch(support.path(), QStringLiteral("Hist.json"));
    QElapsedTimer running;
    running.start();

    const auto update = analysed(device);
    ASSERT_EQ(update->toUpload.size(), 62u);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 120s}));

    const FileWatch::Counts counts = watch.counts();
    // The analysis and the run together opened the record only once.
    EXPECT_EQ(counts.opened, 1);
    EXPECT_GE(counts.replaced, 1);
    // At most one write a second plus two. For example, a run of 3.5 s gives 3500 / 1000 = 3 in
    // integer division, so 5 replacements are allowed.
    EXPECT_LE(counts.replaced, 2 + running.elapsed() / 1000) << running.elapsed() << " ms";
    EXPECT_EQ(recorded(QStringLiteral("1001"), *device), flightFiles(*device));
}

TEST_F(CloudFlightUpdaterTest, AFlightAtItsCapGoesOutWithoutHoldingTheLoopAndHeldForAnEject) {
    const auto device = signedIn();
    const QString big = QDir(folderOf(*device)).filePath(QStringLiteral("big.igc"));
    // A flight of exactly the cap, with the first byte of each 4096-byte block set to its block
    // number truncated to a char, so a shifted or missing block makes the sent bytes differ.
    QByteArray bytes(volume_caps::flight, 'x');
    for (qint64 i = 0; i < bytes.size(); i += 4096)
        bytes[i] = char(i / 4096);
    ASSERT_TRUE(putFile(big, bytes));
    analysed(device);

    // The files held open on the volume, as an eject sees them at each turn.
    struct Seen {
        QStringList held;
        bool watching = true;
    };
    // Shared so that the per-turn callback, which may outlive the test's scope, still owns what it
    // writes to.
    const auto seen = std::make_shared<Seen>();
    // On every loop turn, adds each file held open under the device root and keeps watching while
    // watching is true.
    toolkit::everyTurn([seen, root = device->rootPath] {
        for (const QString& path : heldFiles(root)) {
            if (!seen->held.contains(path))
                seen->held.append(path);
        }
        return seen->watching;
    });
    const testing_support::LoopWatch watch;
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 120s}));
    // Makes the callback return false on its next turn, so it stops.
    seen->watching = false;
    EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    // An eject waits while the flight is read from the volume, and no longer.
    EXPECT_TRUE(seen->held.contains(QDir::cleanPath(big))) << seen->held.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(heldFiles(device->rootPath).isEmpty());
    const auto uploads = uploadsOf(*device);
    const auto sent = std::ranges::find(uploads, std::string("big.igc"), &sim::FlightUpload::filename);
    ASSERT_NE(sent, uploads.end());
    // The server received every byte, in order.
    EXPECT_TRUE(QByteArray::fromStdString(sent->bytes) == bytes);
}

// Flights the cloud did not take and one over the cap a flight may have: the run
// goes on with the others and ends failed, naming the first reason; the row keeps
// offering what was not uploaded.
TEST_F(CloudFlightUpdaterTest, ARunThatMissedFlightsEndsFailedWithItsReason) {
    const auto device = signedIn();
    const QString folder = folderOf(*device);
    QFile huge(QDir(folder).filePath(QStringLiteral("zz-huge.igc")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over 64 MiB; resize leaves the file sparse, so the test needs no real disk space
    // for it.
    ASSERT_TRUE(huge.resize((qint64(64) << 20) + 1));  // sparse: costs no disk
    huge.close();
    const auto update = analysed(device);
    // The two fixture flights and the oversized one are all listed, so the size check happens
    // during the run rather than in the analysis.
    ASSERT_EQ(update->toUpload.size(), 3u);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));
    EXPECT_EQ(log.lines.back(), QStringLiteral("🔄 Update of upload failed: 1 of 3 flights not uploaded (Flight "
                                               "zz-huge.igc is larger than the 64 MiB a flight may have)"));
    EXPECT_EQ(membersOf(update->toUpload, &Flight::filename), QStringList{QStringLiteral("zz-huge.igc")});

    // Every upload answered 500: none of the others is recorded, and all stay offered.
    const auto again = signedInAgain(*device);
    ASSERT_TRUE(putFile(QDir(folder).filePath(QStringLiteral("late.igc")), "AXQM\r\nlate\r\n"));
    ASSERT_TRUE(huge.remove());
    const auto next = analysed(again);
    ASSERT_EQ(next->toUpload.size(), 1u);
    // Every route of the flights service answers 500 from here on.
    servers.state().faults().set("flights", "*", sim::Fault::status(500));
    log.lines.clear();
    await(updater->update(again));
    ASSERT_TRUE(pumpUntil([&] { return finishedRuns() == 1; }, {.timeout = 30s}));
    // The reason names the flight the cloud did not take, and the flight stays offered.
    EXPECT_EQ(
        log.lines.back(),
        QStringLiteral("🔄 Update of upload failed: 1 of 1 flights not uploaded (the cloud did not take late.igc)"));
    EXPECT_EQ(membersOf(next->toUpload, &Flight::filename), QStringList{QStringLiteral("late.igc")});
}

}  // namespace
