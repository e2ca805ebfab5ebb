/*
 * Tests CloudCollectionUpdater against a simulated cloud server. Each test seeds the first
 * account's collections and signs a device in through the fixture. It calls analyse, which leaves
 * a CloudCollectionUpdate on the device listing the collections to download and the stray local
 * files to delete, then runs update and pumps the event loop until the log shows the run done or
 * failed. Results are read from the device's collections folder, from its sync.json record read
 * back through SyncHistory, from the server's request log and status reports, and from the
 * update's progress. Faults set on the server's file-data routes make a failure, a held answer or
 * a cancel happen at a chosen point.
 */
#include "updater/updaters/cloud_collection_updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/held_flushes.h"
#include "support/local_files.h"
#include "support/loop_watch.h"
#include "support/members_of.h"
#include "support/progress_steps.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/cloud_collection_update.h"
#include "utils/injector.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::membersOf;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

using testing_support::contentOf;
using testing_support::entriesOf;
using testing_support::putFile;

// Bytes that tell collections apart.
std::string waypoints(const std::string& id) { return "name,code,country\r\n\"" + id + "\",\"" + id + "\",CH\r\n"; }

// Gives each collection exactly one file, whose bytes are waypoints(id), so every file written can
// be matched to its collection. The two fixed times mean a reconnect sees nothing changed unless a
// test edits them, for instance by resetting updatedAt.
sim::CloudCollection seeded(const std::string& id, const std::string& name) {
    return {id,
            name,
            "waypoint",
            "2021-03-01T10:00:00Z",
            "2021-04-01T10:00:00Z",
            {{"f-" + id, "files/" + id + "/" + name, "application/vnd.waypoint.cup", waypoints(id)}}};
}

// The constructor registers the fixture's cloud as the injected singleton so the updater's own
// lookups find it, and registers the updater with the manager so updatesInProgress follows its
// runs. The destructor resets the injector so no singleton outlives the test. Members are built
// before the constructor body runs, so updater already exists when it is registered.
class CloudCollectionUpdaterTest : public testing_support::CloudFixture {
protected:
    CloudCollectionUpdaterTest() {
        Injector::addSingleton(cloud);
        manager.registerUpdater(updater);
    }
    ~CloudCollectionUpdaterTest() override { Injector::reset(); }

    // Replaces only accounts[0]'s collections on the server, so it must run before the device is
    // analysed for the analysis to see them.
    void seed(std::vector<sim::CloudCollection> collections) {
        servers.state().cloud().update(
            [&](sim::CloudContent& content) { content.accounts[0].collections = std::move(collections); });
    }
    // Returns null if the device holds no update for this updater or holds one of another type,
    // since the cast is a dynamic_pointer_cast.
    std::shared_ptr<CloudCollectionUpdate> analysed(const std::shared_ptr<Device>& device) {
        await(updater->analyse(device));
        return std::dynamic_pointer_cast<CloudCollectionUpdate>(device->getUpdate(*updater));
    }
    static QString folderOf(const Device& device) {
        return QDir(device.rootPath).filePath(CloudCollectionUpdater::collectionsFolder);
    }
    // Lists the record's names in the order its files map yields them; one test sorts them before
    // comparing, the others compare against a list already in name order.
    static QStringList recorded(const Device& device) {
        QStringList names;
        for (const auto& [name, file] :
             SyncHistory::fromFile(QDir(folderOf(device)).filePath(QStringLiteral("sync.json"))).files)
            names.append(name);
        return names;
    }
    bool finished() const { return log.contains(QStringLiteral("🔄 Update of download done")); }
    // The failure line carries its reason after the colon, so this looks the line up by its
    // leading text rather than by an exact match.
    bool failed() const { return log.indexOf(QStringLiteral("🔄 Update of download failed: ")) >= 0; }

    DeviceManager manager;
    std::shared_ptr<CloudCollectionUpdater> updater = std::make_shared<CloudCollectionUpdater>(*cloud);
};

TEST_F(CloudCollectionUpdaterTest, CollectionsAreWrittenRecordedAndFoundUpToDateAfterwards) {
    std::vector<sim::CloudCollection> collections;
    // 150 collections are more than one listing page of 100, so the analysis has to fetch two
    // pages, as the request log check below confirms.
    for (int i = 0; i < 150; ++i)
        collections.push_back(seeded("c" + std::to_string(i), "C" + std::to_string(i) + ".cup"));
    // Alps.cup and ALPS.CUP count as one file on the device, so 149 of the 150 collections are
    // left to download.
    collections[10].name = "Alps.cup";
    collections[120].name = "ALPS.CUP";  // the same file on the device: the first listed wins
    collections[20].updatedAt.reset();   // only a creation time: fetched at every reconnect
    collections[30].name = "Task 30";    // not a waypoint file name, still written
    seed(collections);
    const auto device = signedIn();
    // OLD.CUP is a .cup file that no collection writes, so it becomes the only deletion. notes.txt
    // is not listed for deletion, and C5.cup, which collection c5 writes, is overwritten rather
    // than deleted.
    ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("OLD.CUP")), "stray"));
    ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("notes.txt")), "kept"));
    ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("C5.cup")), "older copy"));

    const auto update = analysed(device);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->toDownload.size(), 149u);
    EXPECT_EQ(update->toDelete, QStringList{QStringLiteral("OLD.CUP")});
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found 149 collections to download and 1 local files to delete")));
    std::vector<std::string> pages;
    // Keeps each listing request's query from "page=" on, so only the paging parameters are
    // compared.
    for (const auto& request : servers.state().log().of("assets", "/v1/accounts/1001/assets"))
        pages.push_back(request.query.substr(request.query.find("page=")));
    EXPECT_EQ(pages, (std::vector<std::string>{"page=0&limit=100", "page=1&limit=100"}));

    // Records every progress value the update publishes from here on; it has to exist before
    // update starts, or the first steps would be missed.
    const testing_support::ProgressSteps steps(update->progress);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }, {.timeout = 60s}));
    ASSERT_TRUE(finished()) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_TRUE(update->toDownload.empty());
    EXPECT_TRUE(update->toDelete.isEmpty());
    // 149 downloads plus 1 deletion make 150 items, each announced once, and the final 1.0 brings
    // the count to 151.
    ASSERT_EQ(steps.values.size(), 151u);  // each item announced before it, then the end
    EXPECT_EQ(steps.values.front(), 0.0);
    EXPECT_TRUE(std::ranges::is_sorted(steps.values));
    EXPECT_EQ(steps.values.back(), 1.0);
    // Status reports reach the server asynchronously, so the loop is pumped until the last one
    // shows 100 before all of them are checked.
    ASSERT_TRUE(pumpUntil([&] {
        const auto reports = servers.state().statusReports();
        return !reports.empty() && reports.back()["statusValue"] == 100;
    }));
    for (const auto& report : servers.state().statusReports())
        EXPECT_EQ(report["statusId"], "DOWNLOADING_COLLECTIONS");

    const QString folder = folderOf(*device);
    for (const auto& collection : collections) {
        // c120's file is the same file as c10's Alps.cup, which holds c10's bytes, so it has no
        // content of its own to check.
        if (collection.id == "c120")
            continue;
        EXPECT_EQ(contentOf(QDir(folder).filePath(QString::fromStdString(collection.name))),
                  QByteArray::fromStdString(waypoints(collection.id)))
            << collection.name;
    }
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("OLD.CUP"))));
    EXPECT_EQ(contentOf(QDir(folder).filePath(QStringLiteral("notes.txt"))), "kept");
    // The folder minus sync.json and notes.txt must equal the recorded names, so every written
    // file is recorded and nothing else is.
    QStringList expected = entriesOf(folder);
    expected.removeAll(QStringLiteral("sync.json"));
    expected.removeAll(QStringLiteral("notes.txt"));
    QStringList names = recorded(*device);
    names.sort();
    EXPECT_EQ(names, expected);
    // C20 has no update time, so its record keeps the creation time as remote_updated_at, shown
    // here with milliseconds.
    const auto history = SyncHistory::fromFile(QDir(folder).filePath(QStringLiteral("sync.json")));
    EXPECT_EQ(history.files.lookup(QStringLiteral("C20.cup"))->remote_updated_at.toIsoString(),
              QStringLiteral("2021-03-01T10:00:00.000Z"));

    // Reconnected: only the collection without an update time is fetched again,
    // and the record is never a deletion candidate.
    servers.state().log().clear();
    // Only C20 comes back, because an entry without an update time can never match its record.
    const auto again = analysed(signedInAgain(*device));
    EXPECT_EQ(membersOf(again->toDownload, &Collection::name), QStringList{QStringLiteral("C20.cup")});
    EXPECT_TRUE(again->toDelete.isEmpty());
}

TEST_F(CloudCollectionUpdaterTest, NamesBecomeFileNamesInsideTheFolder) {
    // Unsafe characters become "_": "../x.cup" becomes ".._x.cup" and "a:b?.cup" becomes
    // "a_b_.cup". "a\\b.cup" maps to the same "a_b.cup" as c2, which is listed first, so it is
    // skipped. ".." and the name of 241 'n' plus ".cup" are refused outright, which leaves four of
    // the seven to download.
    seed({seeded("c1", "../x.cup"), seeded("c2", "a/b.cup"), seeded("c3", "a:b?.cup"), seeded("c4", "a\\b.cup"),
          seeded("c5", ".."), seeded("c6", "tab\t<1>|\"*\".cup"), seeded("c7", std::string(241, 'n') + ".cup")});
    const auto device = signedIn();
    // Lists the device root's parent before the run, so it can later be shown that "../x.cup"
    // wrote nothing outside the folder.
    const QString outside = QFileInfo(device->rootPath).path();
    const QStringList around = entriesOf(outside);

    const auto update = analysed(device);
    EXPECT_EQ(membersOf(update->toDownload, &Collection::name),
              (QStringList{"../x.cup", "a/b.cup", "a:b?.cup", "tab\t<1>|\"*\".cup"}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("🔄 Collection \"a\\b.cup\" skipped: another collection is written as a_b.cup")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Collection \"..\" skipped: its name is no file name")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("🔄 Collection \"%1.cup\" skipped: its name is no file name").arg(QString(241, u'n'))));
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }));
    ASSERT_TRUE(finished());

    const QString folder = folderOf(*device);
    // In "tab\t<1>|\"*\".cup" each of the tab, <, >, |, ", * and closing " becomes "_", which
    // gives "tab__1_____.cup".
    EXPECT_EQ(entriesOf(folder), (QStringList{".._x.cup", "a_b.cup", "a_b_.cup", "sync.json", "tab__1_____.cup"}));
    EXPECT_EQ(contentOf(QDir(folder).filePath(QStringLiteral("a_b.cup"))), QByteArray::fromStdString(waypoints("c2")));
    EXPECT_EQ(recorded(*device), (QStringList{".._x.cup", "a_b.cup", "a_b_.cup", "tab__1_____.cup"}));
    EXPECT_EQ(entriesOf(outside), around);
    // The device root holds only the collections folder, so no path escaped one level up either.
    EXPECT_EQ(entriesOf(QFileInfo(folder).path()), QStringList{QStringLiteral("Waypoints and Tasks")});

    // The record holds the written file names, and a reconnect finds them all current.
    EXPECT_TRUE(analysed(signedInAgain(*device))->toDownload.empty());
}

// An empty answer is an empty file like any other: the files after it still come.
TEST_F(CloudCollectionUpdaterTest, AnEmptyFileIsWrittenAndRecordedLikeAnyOther) {
    std::vector<sim::CloudCollection> collections = {seeded("a", "A.cup"), seeded("b", "B.cup"), seeded("c", "C.cup")};
    // Empties the only file of collection a, so the download answer for A.cup has no bytes.
    collections[0].files[0].bytes.clear();
    seed(collections);
    const auto device = signedIn();
    const auto update = analysed(device);
    ASSERT_EQ(update->toDownload.size(), 3u);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }));
    ASSERT_TRUE(finished()) << log.lines.join('\n').toStdString();
    EXPECT_EQ(entriesOf(folderOf(*device)), (QStringList{"A.cup", "B.cup", "C.cup", "sync.json"}));
    EXPECT_EQ(contentOf(QDir(folderOf(*device)).filePath(QStringLiteral("A.cup"))), QByteArray());
    EXPECT_EQ(contentOf(QDir(folderOf(*device)).filePath(QStringLiteral("C.cup"))),
              QByteArray::fromStdString(waypoints("c")));
    EXPECT_EQ(recorded(*device), (QStringList{"A.cup", "B.cup", "C.cup"}));
    EXPECT_TRUE(analysed(signedInAgain(*device))->toDownload.empty());
}

TEST_F(CloudCollectionUpdaterTest, AFailedFileStopsTheRunWithoutWritingOrRecording) {
    seed({seeded("c1", "Alps.cup"), seeded("c2", "Jura.cup")});
    const auto device = signedIn();
    const auto update = analysed(device);
    // Every request for c1's data now fails with status 500, so the first download of the run
    // fails.
    servers.state().faults().set("assets", "/v1/files/f-c1/data", sim::Fault::status(500));

    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }));
    EXPECT_FALSE(finished());
    const QString line = log.lines[log.indexOf(QStringLiteral("🔄 Update of download failed: "))];
    // "2 of 2" shows that the failure stopped the run before Jura.cup was fetched.
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("🔄 Update of download failed: 2 of 2 collections and stray files not done (")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("HTTP status 500"))) << line.toStdString();
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_EQ(membersOf(update->toDownload, &Collection::name), (QStringList{"Alps.cup", "Jura.cup"}));
    // Not even sync.json is written when no file succeeded.
    EXPECT_TRUE(entriesOf(folderOf(*device)).isEmpty());

    // Run again once the server has mended: both are fetched.
    servers.state().faults().clearAll();
    // Clears the log so that finished and failed see only the second run's lines.
    log.lines.clear();
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }));
    EXPECT_TRUE(finished());
    EXPECT_EQ(recorded(*device), (QStringList{"Alps.cup", "Jura.cup"}));
}

// However long the device takes to flush a collection file or the record, the
// loop goes on meanwhile; the run ends only once both are on the device.
TEST_F(CloudCollectionUpdaterTest, FilesAndTheRecordAreFlushedOffTheLoopBeforeTheRunEnds) {
    seed({seeded("c1", "Alps.cup"), seeded("c2", "Jura.cup")});
    // Runs once with the second collection file's flush held and once with the record's flush
    // held, each time on a freshly signed-in device.
    for (const QString& held : {QStringLiteral("Jura.cup"), QStringLiteral("sync.json")}) {
        SCOPED_TRACE(held.toStdString());
        log.lines.clear();
        const auto device = signedIn();
        analysed(device);
        // Holds the flush of the named file until release, and counts the loop turns made while
        // waiting and the flushes that happened on the loop.
        testing_support::HeldFlushes flushes(held);
        const testing_support::LoopWatch watch;
        await(updater->update(device));

        // The loop kept turning while the flush was held, and the run is still counted as in
        // progress.
        ASSERT_TRUE(flushes.turnsWhileWaiting());
        EXPECT_FALSE(finished());
        EXPECT_TRUE(manager.updatesInProgress(*device));
        flushes.release();
        ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }));
        EXPECT_TRUE(finished());
        EXPECT_EQ(recorded(*device), (QStringList{"Alps.cup", "Jura.cup"}));
        // No flush ran on the loop thread, and no single turn held the loop longer than the loose
        // limit.
        EXPECT_EQ(flushes.onLoop(), 0);
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    }
}

// A collection without a waypoint file is skipped: the run goes on and ends failed, naming it.
TEST_F(CloudCollectionUpdaterTest, ASkippedCollectionEndsTheRunFailed) {
    std::vector<sim::CloudCollection> collections = {seeded("a", "A.cup"), seeded("b", "B.cup")};
    // Leaves collection a without any files; the analysis still lists it, and the run's failure
    // names it.
    collections[0].files.clear();
    seed(collections);
    const auto device = signedIn();
    ASSERT_EQ(analysed(device)->toDownload.size(), 2u);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return finished() || failed(); }));
    EXPECT_EQ(log.lines.back(), QStringLiteral("🔄 Update of download failed: 1 of 2 collections and stray files "
                                               "not done (collection \"A.cup\" has no waypoint file)"));
    EXPECT_EQ(recorded(*device), QStringList{"B.cup"});
}

TEST_F(CloudCollectionUpdaterTest, ACancelLeavesARecordOfExactlyTheFilesWritten) {
    seed({seeded("c1", "Alps.cup"), seeded("c2", "Jura.cup"), seeded("c3", "Vosges.cup")});
    const auto device = signedIn();
    ASSERT_TRUE(putFile(QDir(folderOf(*device)).filePath(QStringLiteral("OLD.cup")), "stray"));
    const auto update = analysed(device);
    // The second file is held until the cancel has been asked for.
    servers.state().faults().set("assets", "/v1/files/f-c2/data", sim::Fault::holdAfter(0).once());

    await(updater->update(device));
    // Waits until c2's data request has reached the server, so Alps.cup is done and Jura.cup is
    // held at the moment of the cancel.
    ASSERT_TRUE(pumpUntil([&] { return !servers.state().log().of("assets", "/v1/files/f-c2/data").empty(); }));
    bool cancelled = false;
    // The coroutine receives update and the flag as parameters, not captures, because parameters
    // are stored in the coroutine frame while the temporary lambda is gone once spawn returns.
    // cancelled lives on until the pump below has seen it set.
    toolkit::spawn([](std::shared_ptr<CloudCollectionUpdate> running, bool& done) -> QCoro::Task<> {
        co_await running->cancel();
        done = true;
    }(update, cancelled));
    // Lets the held c2 answer through, so the file under way can finish while the cancel waits.
    servers.state().releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return cancelled; }, {.timeout = 30s}));

    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(finished());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    // The file under way was finished; the rest is left to the next run.
    EXPECT_EQ(entriesOf(folderOf(*device)), (QStringList{"Alps.cup", "Jura.cup", "OLD.cup", "sync.json"}));
    EXPECT_EQ(recorded(*device), (QStringList{"Alps.cup", "Jura.cup"}));
    EXPECT_EQ(membersOf(update->toDownload, &Collection::name), QStringList{QStringLiteral("Vosges.cup")});
    // The deletion of OLD.cup is not reached before the cancel, so it stays listed along with
    // Vosges.cup.
    EXPECT_EQ(update->toDelete, QStringList{QStringLiteral("OLD.cup")});
    EXPECT_TRUE(servers.state().log().of("assets", "/v1/files/f-c3/data").empty());
}

// The step in hand may fail after its updater has gone: the failure is still
// logged and the run still ends.
TEST_F(CloudCollectionUpdaterTest, AStepThatFailsAfterItsUpdaterHasGoneEndsTheRun) {
    seed({seeded("c1", "Alps.cup"), seeded("c2", "Jura.cup")});
    const auto device = signedIn();
    const auto update = analysed(device);
    // Holds c1's answer once, so the step is still in hand when the updater is dropped.
    servers.state().faults().set("assets", "/v1/files/f-c1/data", sim::Fault::holdAfter(0).once());
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return !servers.state().log().of("assets", "/v1/files/f-c1/data").empty(); }));
    // The record cannot be written over a folder of its name.
    ASSERT_TRUE(QDir(folderOf(*device)).mkpath(QStringLiteral("sync.json")));

    // Drops both the manager's and the test's owners; the expired weak_ptr shows that the running
    // step keeps no strong reference to the updater.
    manager.updaters.clear();
    const std::weak_ptr<CloudCollectionUpdater> gone = updater;
    updater.reset();
    ASSERT_TRUE(gone.expired());
    servers.state().releaseStalls();
    // Releasing the answer lets c1 complete, the record write over the folder fails, and that
    // failure must still be logged and must clear the progress.
    ASSERT_TRUE(pumpUntil([&] { return failed(); }));
    EXPECT_FALSE(update->progress.value());
    // c2 is never requested, so the failed step ended the run.
    EXPECT_TRUE(servers.state().log().of("assets", "/v1/files/f-c2/data").empty());
}

}  // namespace
