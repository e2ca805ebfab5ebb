/*
 * Tests an updater that, for a cloud-signed-in device with a notam integration, asks the provider
 * for a descriptor, weighs it against the sync.json record in the device's provider folder, and
 * downloads the .cub file the descriptor names. The fixture registers the updater with a
 * DeviceManager and seeds the simulated cloud with one integration and one matching notam user.
 * Each test first analyses a device, which attaches a CloudNotamUpdate holding the remote
 * descriptor and the older files to remove, and only then runs the update, because the run works
 * from that attached offer. Tests pump the event loop until the manager reports nothing in
 * progress, then check folder entries, the record, progress values, log lines and the requests the
 * simulated server logged.
 */
#include "updater/updaters/cloud_notam_updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/held_flushes.h"
#include "support/local_files.h"
#include "support/loop_watch.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/cloud_notam_update.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::contentOf;
using testing_support::pumpUntil;
using testing_support::putFile;
namespace sim = quenmar::sim;

namespace {

// The name mixes characters with special meaning in URLs (&, +, space, #) with a non-ASCII letter;
// the simulated provider answers only for this exact name, so any descriptor coming back shows the
// name arrived unchanged.
const std::string kUser = "a&b+c d#é";
const std::string kFilePath = "/notams/104233.cub";
const std::string kDescriptorPath = "/gpsaerodataapi.asp";

class CloudNotamUpdaterTest : public testing_support::CloudFixture {
protected:
    // Registering the updater lets the manager report its runs through updatesInProgress. The
    // seeded integration and notam user share kUser, and the user's download value "proceed" is
    // what makes a descriptor offer a file.
    CloudNotamUpdaterTest() {
        manager.registerUpdater(updater);
        servers.state().cloud().update([](sim::CloudContent& content) {
            content.accounts[0].integrations = {{"notam", "gpsaerodata", kUser, "{}"}};
            content.notamUsers = {
                {kUser, "104233", "proceed", "2030-01-02T03:04:05Z", sim::RemoteFile{20000, 0, std::nullopt}}};
        });
    }

    // With the default empty name this yields the provider folder itself, which folderEntries
    // lists and tests wipe.
    static QString inFolder(const Device& device, const QString& name = {}) {
        return QDir(device.rootPath).filePath(QStringLiteral("Kivara Cloud/GPSAeroData/") + name);
    }
    static QStringList folderEntries(const Device& device) { return testing_support::entriesOf(inFolder(device)); }
    // The bytes the simulated provider serves at kFilePath, compared against what the run writes.
    QByteArray remoteFile() {
        return QByteArray::fromStdString(servers.state().cloud().content()->notamUsers[0].file.bytesFor(kFilePath));
    }
    QString fileUrl() { return QString::fromStdString(servers.sim().url("notam") + kFilePath); }
    // A record of a download made that long ago (none: without "created").
    void putRecord(const Device& device, std::optional<std::chrono::minutes> age, const QString& url) {
        // Builds the same fields a descriptor carries. With an age, "created" is set that many
        // minutes back. For example, 61 minutes gives now minus 3660 seconds, in ISO form with
        // milliseconds. Without an age, the key is left out.
        ordered_json record = {
            {"userid", "104233"}, {"download", "proceed"}, {"URL", url}, {"expires", "2030-01-02T03:04:05.000Z"}};
        if (age)
            record["created"] = QDateTime::currentDateTimeUtc().addSecs(-age->count() * 60).toString(Qt::ISODateWithMs);
        ASSERT_TRUE(putFile(inFolder(device, "sync.json"), QByteArray::fromStdString(record.dump())));
    }
    // Null when analysis attached no update, or attached one of another type.
    std::shared_ptr<CloudNotamUpdate> analysed(const std::shared_ptr<Device>& device) {
        await(updater->analyse(device));
        return std::dynamic_pointer_cast<CloudNotamUpdate>(device->getUpdate(*updater));
    }
    // Counting logged descriptor requests shows whether an analysis asked the provider or relied
    // on the local record.
    std::size_t descriptorRequests() { return servers.state().log().of("notam", kDescriptorPath).size(); }

    // Timed waits such as the stall limit and retry delay move only when a test advances this
    // clock.
    testing_support::ManualClock clock;
    DeviceManager manager;
    std::shared_ptr<CloudNotamUpdater> updater = std::make_shared<CloudNotamUpdater>(*cloud);
};

TEST_F(CloudNotamUpdaterTest, NewFileReplacesTheOlderOnesAndIsRecorded) {
    const auto device = signedIn();
    // Two .cub files, one sharing the new file's name, should be listed for removal; the .txt file
    // should survive the run.
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    ASSERT_TRUE(putFile(inFolder(*device, "104233.cub"), "the same name, older content"));
    ASSERT_TRUE(putFile(inFolder(*device, "readme.txt"), "mine"));

    const auto update = analysed(device);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->tag(), QStringLiteral("notam"));
    // The provider answers only for the right key and exactly this user name.
    ASSERT_TRUE(update->remote);
    EXPECT_EQ(update->remote->url, fileUrl());
    EXPECT_EQ(servers.state().log().of("notam", kDescriptorPath).at(0).header("PFMSKey"),
              config.pocketFmsSecret.toStdString());
    // Sorted so the check does not depend on the order in which the updater lists the files.
    QStringList oldFiles = update->oldFiles;
    oldFiles.sort();
    EXPECT_EQ(oldFiles, (QStringList{"104233.cub", "older.cub"}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found no local notam notam and new notam data to download")));
    // Copied now because a finished run clears remote, as checked below.
    const Notam descriptor = *update->remote;

    std::vector<std::optional<double>> progress;
    // Each change is recorded, including the final empty value that marks the run as over.
    update->progress.addListener([&] { progress.push_back(update->progress.value()); });
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));

    EXPECT_EQ(contentOf(inFolder(*device, "104233.cub")), remoteFile());
    EXPECT_EQ(folderEntries(*device), (QStringList{"104233.cub", "readme.txt", "sync.json"}));
    const ordered_json record = ordered_json::parse(contentOf(inFolder(*device, "sync.json")).toStdString());
    EXPECT_EQ(record, descriptor.toJson());
    EXPECT_TRUE(record["created"].get<std::string>().ends_with("Z"));
    EXPECT_FALSE(update->remote);
    EXPECT_FALSE(update->progress.value());

    // The sequence must start at 0, reach 1 just before the reset to none, and never fall before
    // that reset.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress[progress.size() - 2], 1.0);
    EXPECT_EQ(progress.back(), std::nullopt);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
    // Status reports reach the server asynchronously, so the loop is pumped until one shows up.
    ASSERT_TRUE(pumpUntil([&] { return !servers.state().statusReports().empty(); }));
    for (const auto& report : servers.state().statusReports())
        EXPECT_EQ(report["statusId"], "DOWNLOADING_NOTAM");
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updating notam for Tavri B")));
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);

    // Reconnected at once: the record is fresh and names a file that is there.
    const auto requests = descriptorRequests();
    // Reconnecting at once finds a fresh record and its file present, so analysis makes no new
    // descriptor request and offers nothing.
    const auto again = analysed(signedInAgain(*device));
    EXPECT_FALSE(again->remote);
    EXPECT_EQ(descriptorRequests(), requests);
}

TEST_F(CloudNotamUpdaterTest, FileIsFetchedAgainOnlyAnHourAfterTheLastFetch) {
    const auto device = signedIn();
    const struct {
        const char* what;
        std::optional<std::chrono::minutes> age;
        bool filePresent;
        bool due;
    } cases[] = {
        {"59 minutes old", std::chrono::minutes(59), true, false},
        {"61 minutes old", std::chrono::minutes(61), true, true},
        {"without created", std::nullopt, true, true},
        {"its file deleted", std::chrono::minutes(1), false, true},
    };
    // Each case starts from no file, writes a record of the given age, then restores the file if
    // present. The offer is due past one hour, when "created" is missing, or when the file is
    // gone.
    for (const auto& [what, age, filePresent, due] : cases) {
        SCOPED_TRACE(what);
        QFile::remove(inFolder(*device, "104233.cub"));
        putRecord(*device, age, fileUrl());
        if (filePresent) {
            ASSERT_TRUE(putFile(inFolder(*device, "104233.cub"), "downloaded before"));
        }
        const auto requests = descriptorRequests();
        const auto update = analysed(signedInAgain(*device));
        ASSERT_TRUE(update);
        // A due case costs exactly one more descriptor request; a case that is not due costs none.
        EXPECT_EQ(descriptorRequests(), requests + (due ? 1 : 0));
        EXPECT_EQ(update->remote.has_value(), due);
    }
    EXPECT_TRUE(log.contains(QStringLiteral(
        "🔄 Found local notam which expires at 2030-01-02T03:04:05.000Z notam and no new notam data to download")));

    // A record that does not read counts as none.
    ASSERT_TRUE(putFile(inFolder(*device, "sync.json"), "{not json"));
    // Invalid JSON in the record is treated as having no record, so the file is due again.
    EXPECT_TRUE(analysed(signedInAgain(*device))->remote);
}

// The unreadable record is renamed with a .damaged suffix before the new record is written, so its
// bytes are not lost.
TEST_F(CloudNotamUpdaterTest, ADamagedRecordIsKeptAsideWhenTheNewOneReplacesIt) {
    const auto device = signedIn();
    ASSERT_TRUE(putFile(inFolder(*device, "sync.json"), "{not json"));
    const auto update = analysed(device);
    ASSERT_TRUE(update && update->remote);
    const Notam descriptor = *update->remote;
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));

    EXPECT_EQ(folderEntries(*device), (QStringList{"104233.cub", "sync.json", "sync.json.damaged"}));
    EXPECT_EQ(contentOf(inFolder(*device, "sync.json.damaged")), "{not json");
    EXPECT_EQ(ordered_json::parse(contentOf(inFolder(*device, "sync.json")).toStdString()), descriptor.toJson());
    // The log line names the record by its canonical path.
    EXPECT_NE(log.indexOf(QStringLiteral("🔄 %1 was damaged: kept as sync.json.damaged")
                              .arg(QFileInfo(inFolder(*device, "sync.json")).canonicalFilePath())),
              -1);
}

// With no integrations, analysis still attaches an update but asks nothing, offers nothing and
// lists no old files, even with a .cub file present.
TEST_F(CloudNotamUpdaterTest, WithoutTheIntegrationNothingIsAskedOrDeleted) {
    servers.state().cloud().update([](sim::CloudContent& content) { content.accounts[0].integrations.clear(); });
    const auto device = signedIn();
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    const auto update = analysed(device);
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->remote);
    EXPECT_TRUE(update->oldFiles.isEmpty());
    EXPECT_EQ(descriptorRequests(), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found no local notam notam and no new notam data to download")));
}

TEST_F(CloudNotamUpdaterTest, RefusedDescriptorAttachesNothingAndIsAskedForAgain) {
    const auto device = signedIn();
    // A 403 reply with an error body stands for a refused descriptor.
    servers.state().setReply("notam", kDescriptorPath, sim::Reply::json({{"error", "quota"}}, 403));
    await(updater->analyse(device));
    // A refusal attaches no update at all and is logged as a missing descriptor, with no line
    // carrying the 💥 marker.
    EXPECT_FALSE(device->getUpdate(*updater));
    EXPECT_NE(log.indexOf(QStringLiteral("🔄 No notam descriptor for ")), -1);
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);

    await(updater->analyse(device));
    // The second analysis asked again, so a refusal is not remembered between analyses.
    EXPECT_EQ(descriptorRequests(), 2u);
    servers.state().clearReply("notam", kDescriptorPath);
    const auto update = analysed(device);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->remote);

    // A descriptor that says no is not fetched.
    servers.state().setReply("notam", kDescriptorPath,
                             sim::Reply::json({{"download", "Proceed"}, {"URL", fileUrl().toStdString()}}));
    EXPECT_FALSE(analysed(signedInAgain(*device))->remote);
}

// A provider out of reach is asked again soon, and the row then offers its file.
TEST_F(CloudNotamUpdaterTest, AProviderOutOfReachIsAskedAgainSoon) {
    const auto device = signedIn();
    // The manager is given this device as its only one.
    manager.devices.setValue(std::make_shared<std::vector<std::shared_ptr<Device>>>(1, device));
    // The updater gives up once the provider has held a request for this stall limit.
    cloud->limits.stall = 300ms;
    servers.state().faults().set("notam", kDescriptorPath, sim::Fault::stall());
    Updater::startAnalysis(updater, device);
    // The stall time runs on the manual clock, from once the provider holds the question.
    ASSERT_TRUE(pumpUntil([&] { return servers.state().stalled() == 1; }));
    // Passing the limit ends the analysis with a "could not reach" line, which is kept apart from
    // the refused-descriptor line checked below.
    clock.advance(300ms);
    ASSERT_TRUE(
        pumpUntil([&] { return log.indexOf(QStringLiteral("🔄 Analysis of notam for Tavri B could not reach")) >= 0; }));
    EXPECT_FALSE(device->getUpdate(*updater));
    EXPECT_EQ(log.indexOf(QStringLiteral("🔄 No notam descriptor for ")), -1);

    servers.state().faults().clearAll();
    servers.state().releaseStalls();
    // With faults cleared and stalls released, five seconds on the manual clock bring the retry,
    // which then attaches an offer.
    clock.advance(5s);
    ASSERT_TRUE(pumpUntil([&] { return device->getUpdate(*updater) != nullptr; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<CloudNotamUpdate>(device->getUpdate(*updater))->remote);
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
}

// One that points where nothing may come from stays due: the run refuses it and
// leaves the folder as it was.
TEST_F(CloudNotamUpdaterTest, RefusedAddressStaysDueAndTheRunTouchesNothing) {
    const auto device = signedIn();
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    // A file: URL is refused at run time, not at analysis time, so the offer is still made.
    servers.state().setReply("notam", kDescriptorPath,
                             sim::Reply::json({{"download", "proceed"}, {"URL", "file:///etc/hosts.cub"}}));
    const auto update = analysed(device);
    ASSERT_TRUE(update && update->remote);
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found no local notam notam and new notam data to download")));

    // The run ends without touching the folder, leaves the offer in place, clears progress and
    // leaves nothing in progress.
    await(updater->update(device));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Skipped the NOTAM file: its address is no secure web address")));
    EXPECT_EQ(folderEntries(*device), QStringList{"older.cub"});
    EXPECT_TRUE(update->remote);
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
}

TEST_F(CloudNotamUpdaterTest, BrokenFileAnswerLeavesTheOldFilesAndRecord) {
    const auto device = signedIn();
    auto& state = servers.state();
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"server error", [&] { state.faults().set("notam", kFilePath, sim::Fault::status(500).once()); }},
        {"dropped mid-body", [&] { state.faults().set("notam", kFilePath, sim::Fault::dropMidBody().once()); }},
    };
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    // A two-hour-old record pointing at another file makes the seeded file due. Its bytes are
    // saved so each case can check the record was left untouched.
    putRecord(*device, std::chrono::minutes(120),
              QString::fromStdString(servers.sim().url("notam") + "/notams/older.cub"));
    const QByteArray record = contentOf(inFolder(*device, "sync.json"));
    for (const auto& [what, arrange] : cases) {
        SCOPED_TRACE(what);
        arrange();
        const auto reconnected = signedInAgain(*device);
        const auto update = analysed(reconnected);
        ASSERT_TRUE(update && update->remote);
        // Cleared so that the error line waited for below comes from this run.
        log.lines.clear();
        await(updater->update(reconnected));
        ASSERT_TRUE(pumpUntil([&] { return log.indexOf(QStringLiteral("🔄 Error downloading (")) != -1; }));
        EXPECT_EQ(folderEntries(*device), (QStringList{"older.cub", "sync.json"}));
        EXPECT_EQ(contentOf(inFolder(*device, "older.cub")), "older");
        EXPECT_EQ(contentOf(inFolder(*device, "sync.json")), record);
        EXPECT_TRUE(update->remote);
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(manager.updatesInProgress(*reconnected));
    }
}

// The whole file arrived, but the volume takes neither it nor its record: the run says
// so, ends, and keeps offering the file.
TEST_F(CloudNotamUpdaterTest, AFileOrRecordTheVolumeRefusesEndsTheRunWithItsLine) {
    const auto device = signedIn();
    const struct {
        // A directory put at a target path makes writing that file fail.
        const char* blocked;  // a folder takes the place of this file
        bool whileDownloading;
        QStringList after;
    } cases[] = {
        // Nothing is lost: the older file stays.
        {"104233.cub", true, {"104233.cub", "older.cub"}},
        // The new file is in place and the older one gone; without a record the next
        // analysis finds it due.
        {"sync.json", false, {"104233.cub", "sync.json"}},
    };
    for (const auto& [blocked, whileDownloading, after] : cases) {
        SCOPED_TRACE(blocked);
        servers.state().faults().clearAll();
        // Each case starts from a folder holding only the older file.
        ASSERT_TRUE(QDir(inFolder(*device)).removeRecursively());
        ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
        if (whileDownloading)
            servers.state().faults().set("notam", kFilePath, sim::Fault::holdAfter(512));
        else
            ASSERT_TRUE(QDir().mkpath(inFolder(*device, blocked)));
        const auto reconnected = signedInAgain(*device);
        const auto update = analysed(reconnected);
        ASSERT_TRUE(update && update->remote);
        log.lines.clear();
        await(updater->update(reconnected));
        // In the download case, the blocking directory is created only once some bytes have
        // arrived, then the held body is let through, so the failure happens on writing rather
        // than fetching.
        if (whileDownloading) {
            ASSERT_TRUE(pumpUntil([&] { return update->progress.value().value_or(0) > 0; }));
            ASSERT_TRUE(QDir().mkpath(inFolder(*device, blocked)));
            servers.state().releaseStalls();
        }
        ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Error updating notams")); }))
            << log.lines.join('\n').toStdString();
        // The cause comes first, on a line of its own.
        const qsizetype line = log.lines.indexOf(QStringLiteral("🔄 Error updating notams"));
        ASSERT_GE(line, 1);
        EXPECT_TRUE(log.lines[line - 1].contains(blocked)) << log.lines[line - 1].toStdString();
        EXPECT_EQ(folderEntries(*device), after);
        EXPECT_TRUE(QFileInfo(inFolder(*device, blocked)).isDir());
        EXPECT_TRUE(update->remote);
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(manager.updatesInProgress(*reconnected));
        EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
    }
}

// Whatever the provider sends is the NOTAM file, an empty one too.
TEST_F(CloudNotamUpdaterTest, EmptyFileIsWrittenAndRecorded) {
    const auto device = signedIn();
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    // A zero-length body is served for the file itself.
    servers.state().setReply("notam", kFilePath, sim::Reply::file(""));
    const auto update = analysed(device);
    ASSERT_TRUE(update && update->remote);
    const ordered_json descriptor = update->remote->toJson();
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));
    EXPECT_EQ(folderEntries(*device), (QStringList{"104233.cub", "sync.json"}));
    EXPECT_TRUE(QFileInfo(inFolder(*device, "104233.cub")).isFile());
    // The empty body is still written as a regular file and recorded with the descriptor.
    EXPECT_EQ(contentOf(inFolder(*device, "104233.cub")), QByteArray());
    EXPECT_EQ(ordered_json::parse(contentOf(inFolder(*device, "sync.json")).toStdString()), descriptor);
    EXPECT_FALSE(update->remote);
}

TEST_F(CloudNotamUpdaterTest, CancelWritesNothingAndKeepsTheOffer) {
    const auto device = signedIn();
    // A slow body keeps the download open long enough to cancel it midway.
    servers.state().faults().set("notam", kFilePath, sim::Fault::slowBody(50ms, 512));
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    const auto update = analysed(device);
    ASSERT_TRUE(update && update->remote);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return update->progress.value().value_or(0) > 0; }));
    // Cancelling clears progress as soon as it returns, while the offer stays.
    await(update->cancel());
    EXPECT_FALSE(update->progress.value());
    // Nothing of what was on its way when it was cancelled is written.
    ASSERT_TRUE(testing_support::settleQueued());
    EXPECT_EQ(folderEntries(*device), QStringList{"older.cub"});
    EXPECT_TRUE(update->remote);
    EXPECT_FALSE(update->progress.value());
}

// However long the device takes to flush the file or its record, the loop goes on
// meanwhile; the run ends only once both are on the device.
TEST_F(CloudNotamUpdaterTest, TheFileAndItsRecordAreFlushedOffTheLoopBeforeTheRunEnds) {
    const auto device = signedIn();
    // The first case holds the flush of the .cub file and the second holds the flush of the
    // record.
    for (const QString& held : {QStringLiteral("104233.cub"), QStringLiteral("GPSAeroData/sync.json")}) {
        SCOPED_TRACE(held.toStdString());
        ASSERT_TRUE(QDir(inFolder(*device)).removeRecursively());
        ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
        const auto reconnected = signedInAgain(*device);
        const auto update = analysed(reconnected);
        ASSERT_TRUE(update && update->remote);
        // HeldFlushes holds back the flush of the named file until release() is called.
        testing_support::HeldFlushes flushes(held);
        const testing_support::LoopWatch watch;
        await(updater->update(reconnected));

        // The loop must keep turning while the flush is held, and the run stays in progress with
        // its offer until then.
        ASSERT_TRUE(flushes.turnsWhileWaiting());
        EXPECT_TRUE(manager.updatesInProgress(*reconnected));
        EXPECT_TRUE(update->remote);
        flushes.release();
        ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*reconnected); }));
        EXPECT_EQ(folderEntries(*device), (QStringList{"104233.cub", "sync.json"}));
        EXPECT_FALSE(update->remote);
        // No held flush ran on the loop thread, and no loop turn was blocked longer than the loose
        // limit.
        EXPECT_EQ(flushes.onLoop(), 0);
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    }
}

// A cancel that comes while the new file is flushed cannot stop it landing, but the
// run stops there: the older files stay, no record is written, and the file is
// still offered.
TEST_F(CloudNotamUpdaterTest, ACancelWhileTheFileIsFlushedStopsBeforeTheOlderFilesGo) {
    const auto device = signedIn();
    ASSERT_TRUE(putFile(inFolder(*device, "older.cub"), "older"));
    const auto update = analysed(device);
    ASSERT_TRUE(update && update->remote);
    testing_support::HeldFlushes flushes(QStringLiteral("104233.cub"));
    const testing_support::SpawnedTasks running;
    await(updater->update(device));
    // The cancel arrives while the new file's flush is held.
    ASSERT_TRUE(flushes.turnsWhileWaiting());
    await(update->cancel());
    flushes.release();
    // Once spawned tasks settle, the new file is in place with the served bytes, but the older
    // file remains and no record exists.
    ASSERT_TRUE(running.settle());
    EXPECT_EQ(folderEntries(*device), (QStringList{"104233.cub", "older.cub"}));
    EXPECT_EQ(contentOf(inFolder(*device, "104233.cub")), remoteFile());
    EXPECT_TRUE(update->remote);
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
}

TEST_F(CloudNotamUpdaterTest, AddressWhoseLastSegmentIsNoFileNameWritesTheDefaultName) {
    const auto device = signedIn();
    const std::string base = servers.sim().url("notam") + "/notams/";
    // The last segment, and the path the server sees for it.
    const std::pair<std::string, std::string> cases[] = {{"..", "/"}, {"..%2Fx.cub", "/notams/../x.cub"}};
    for (const auto& [last, served] : cases) {
        SCOPED_TRACE(last);
        servers.state().setReply(
            "notam", kDescriptorPath,
            sim::Reply::json({{"userid", "104233"}, {"download", "proceed"}, {"URL", base + last}}));
        servers.state().setReply("notam", served, sim::Reply::file("NOTAM DATA"));
        QFile::remove(inFolder(*device, "notam.cub"));
        QFile::remove(inFolder(*device, "sync.json"));
        const auto reconnected = signedInAgain(*device);
        // Neither last segment is a usable file name, so the name falls back to notam.cub.
        EXPECT_EQ(CloudNotamUpdater::notamFileName(QString::fromStdString(base + last)), QStringLiteral("notam.cub"));
        const auto update = analysed(reconnected);
        ASSERT_TRUE(update && update->remote);
        await(updater->update(reconnected));
        ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*reconnected); }));
        EXPECT_EQ(contentOf(inFolder(*device, "notam.cub")), "NOTAM DATA");
        EXPECT_EQ(folderEntries(*device), (QStringList{"notam.cub", "sync.json"}));
        // Nothing is written beside the provider folder or at the device root, so the dot segments
        // did not lead outside the folder.
        EXPECT_EQ(QDir(inFolder(*device) + "..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"GPSAeroData"});
        EXPECT_FALSE(QFile::exists(QDir(device->rootPath).filePath("x.cub")));
    }
}

}  // namespace
