/*
 * Tests the map and weather map updaters against a simulated cloud and simulated devices. The
 * fixture registers both updaters with one DeviceManager and fills the simulated cloud with three
 * maps whose sizes are counted in 8192-byte pieces. Each test signs in a paired device through
 * `selecting` and calls `analyse`, which attaches a CloudMapSyncUpdate listing maps to download
 * and files to delete. It then runs `update` and checks the volume's files, the Range headers the
 * simulator logged, progress values, status reports and log lines. Covered cases include staged
 * ".part~" resumes, folder sweeps, flushing off the loop, cancel, eject, failed downloads, odd
 * catalogue entries and a fresh sign-in.
 */
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/held_flushes.h"
#include "support/local_files.h"
#include "support/loop_watch.h"
#include "support/members_of.h"
#include "support/pump.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/cloud_map_sync_update.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_weather_updater.h"
#include "utils/held_files.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::contentOf;
using testing_support::membersOf;
using testing_support::pumpUntil;
using testing_support::putFile;
namespace sim = quenmar::sim;

namespace {

// Piece size the expected Range headers are built from: a resumed download starts one piece before
// the end of its staged bytes.
constexpr qint64 kPiece = 8192;
// Five whole pieces plus 50 bytes, 41010 bytes in all, so the last piece is short.
constexpr qint64 kAlpsSize = 5 * kPiece + 50;

// Takes the list by value and returns it sorted, for lists whose order the tests do not fix.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class CloudMapSyncUpdaterTest : public testing_support::CloudFixture {
protected:
    // Registers both updaters so `manager.updatesInProgress` sees their runs. It then sets the
    // cloud's maps to alps at 41010 bytes, dolo at 16391 bytes and jura at 8193 bytes. The failure
    // messages below count against jura's 8193.
    CloudMapSyncUpdaterTest() {
        manager.registerUpdater(maps);
        manager.registerUpdater(weather);
        servers.state().cloud().update([](sim::CloudContent& content) {
            content.maps = {{"alps", "Alps", sim::RemoteFile{kAlpsSize, 0, std::nullopt}},
                            {"dolo", "Dolomites", sim::RemoteFile{2 * kPiece + 7, 0, std::nullopt}},
                            {"jura", "Jura", sim::RemoteFile{kPiece + 1, 0, std::nullopt}}};
        });
    }

    // A paired device, signed in, that selected these maps and weather maps.
    std::shared_ptr<Device> selecting(std::vector<std::string> selected,
                                      std::vector<std::string> selectedWeather = {}) {
        const auto device = volumes.paired();
        selectMaps(*device, std::move(selected), std::move(selectedWeather));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(login(device));
        return device;
    }
    // Joins a path relative to the device's root folder on the volume.
    static QString onVolume(const Device& device, const QString& relative) {
        return QDir(device.rootPath).filePath(relative);
    }
    // Returns the bytes the simulator serves for `path`. The member pointer picks the maps or
    // weather list, and comparing it with `&CloudContent::maps` picks the ".tdb" or ".wdb" suffix.
    // For "/v1/maps/alps.tdb" the entry whose key gives "/alps.tdb" matches. Returns an empty
    // array when no entry matches.
    QByteArray remote(const std::string& path, const std::vector<sim::CloudMap> sim::CloudContent::*list) {
        const auto content = servers.state().cloud().content();
        for (const sim::CloudMap& map : (*content).*list) {
            if (path.ends_with("/" + map.key + (list == &sim::CloudContent::maps ? ".tdb" : ".wdb")))
                return QByteArray::fromStdString(map.file.bytesFor(path));
        }
        return {};
    }
    QByteArray remoteMap(const std::string& key) {
        return remote("/v1/maps/" + key + ".tdb", &sim::CloudContent::maps);
    }
    // Waits for the analysis, then fetches what it attached to the device. The cast yields null
    // when nothing is attached, which the tests check with ASSERT_TRUE.
    std::shared_ptr<CloudMapSyncUpdate> analysed(CloudMapSyncUpdater& updater, const std::shared_ptr<Device>& device) {
        await(updater.analyse(device));
        return std::dynamic_pointer_cast<CloudMapSyncUpdate>(device->getUpdate(updater));
    }
    // Each time the update's progress changes, its current value is appended, with nullopt once no
    // run is under way. The listener keeps a reference to `update`, so the update must stay alive
    // while it can fire.
    void recordProgress(CloudMapSyncUpdate& update) {
        update.progress.addListener([this, &update] { progress.push_back(update.progress.value()); });
    }
    // The status reports of the device once every task the test started has ended: each
    // report goes out in a task of its own.
    std::vector<nlohmann::ordered_json> reportsFor(const Device& device) {
        // EXPECT rather than ASSERT because the function returns a value; a task that did not
        // settle still fails the test.
        EXPECT_TRUE(spawned.settle());
        std::vector<nlohmann::ordered_json> reports;
        // Only the reports carrying this device's volume key count.
        for (const auto& report : servers.state().statusReports())
            if (report["id"] == volumes.key(device))
                reports.push_back(report);
        return reports;
    }
    // Range headers of the GETs the maps server logged for `path`, in request order, so `.back()`
    // is the latest attempt.
    std::vector<std::string> rangesOf(const std::string& path) {
        std::vector<std::string> ranges;
        for (const auto& request : servers.state().log().of("maps", path))
            if (request.method == "GET")
                ranges.push_back(request.header("Range"));
        return ranges;
    }
    // Replaces the catalogue reply with `{"features": ...}` until `clearReply` is called.
    void setCatalogue(const nlohmann::ordered_json& features) {
        servers.state().setReply("maps", "/v1/catalogues/maps", sim::Reply::json({{"features", features}}));
    }

    // Tracks the tasks the test spawns, so `reportsFor` can wait for every status report to go
    // out.
    testing_support::SpawnedTasks spawned;
    // Time moves only when a test calls `advance`, as the sign-in wait test does.
    testing_support::ManualClock clock;
    DeviceManager manager;
    // Both updaters share the fixture's cloud, so they read the same sign-in and selection.
    std::shared_ptr<CloudMapsUpdater> maps = std::make_shared<CloudMapsUpdater>(*cloud);
    std::shared_ptr<CloudWeatherUpdater> weather = std::make_shared<CloudWeatherUpdater>(*cloud);
    // Values appended by `recordProgress`.
    std::vector<std::optional<double>> progress;
};

TEST_F(CloudMapSyncUpdaterTest, SelectedMapsAreWrittenWholeAndStrayMapFilesDeleted) {
    const auto device = selecting({"alps", "dolo"});
    // A broken download resumes in its staged file; a short file under a map's own
    // name is replaced whole.
    const qint64 partial = 3 * kPiece + 100;
    // A staged file holding 24676 of alps's 41010 bytes, which the run is expected to resume.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/.alps.tdb.part~"), remoteMap("alps").left(partial)));
    // A file under dolo's final name with only its first piece; being short, it is fetched again
    // from byte 0.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/dolo.tdb"), remoteMap("dolo").left(kPiece)));
    // An unselected map on the volume is to be deleted.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/jura.tdb"), "unselected"));
    // An upper-case suffix still counts as a map file, so this stray goes too.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/OLD.TDB"), "stray"));
    // Files without a map suffix, and the weather subfolder, are outside this updater's sweep.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/notes.txt"), "mine"));
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/weather/alps-wind.wdb"), "the weather updater's"));

    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->tag(), QStringLiteral("maps"));
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), (QStringList{"alps", "dolo"}));
    // Sorted, because the order of `toDelete` is not fixed.
    EXPECT_EQ(sorted(update->toDelete), (QStringList{"OLD.TDB", "jura.tdb"}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found 2 maps to download and 2 local maps to delete")));
    // After analysis, the updater's `account` equals the cloud's synchronous sign-in answer for
    // this device.
    EXPECT_EQ(maps->account, cloud->isLoggedInSync(*device));

    // The listener is attached before the run, so the first value recorded is the run's 0.0.
    recordProgress(*update);
    await(maps->update(device));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/alps.tdb")), remoteMap("alps"));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/dolo.tdb")), remoteMap("dolo"));
    // The partial file resumed one piece before its end.
    ASSERT_FALSE(rangesOf("/v1/maps/alps.tdb").empty());
    // 24676 - 8192 = 16484, so the last alps request is "bytes=16484-41010".
    EXPECT_EQ(rangesOf("/v1/maps/alps.tdb").back(),
              "bytes=" + std::to_string(partial - kPiece) + "-" + std::to_string(kAlpsSize));
    // A single request from byte 0 to 16391: a short file under the final name is not resumed.
    EXPECT_EQ(rangesOf("/v1/maps/dolo.tdb"), std::vector<std::string>{"bytes=0-" + std::to_string(2 * kPiece + 7)});

    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/OLD.TDB")));
    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/jura.tdb")));
    // Staged files are gone; only the two downloaded maps and the files outside the sweep remain.
    EXPECT_EQ(testing_support::entriesOf(onVolume(*device, "Kivara Maps")),
              (QStringList{"alps.tdb", "dolo.tdb", "notes.txt", "weather"}));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/notes.txt")), "mine");
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/weather/alps-wind.wdb")), "the weather updater's");
    // Both lists drain as their work is done, so a finished run offers nothing more.
    EXPECT_TRUE(update->toDownload.empty());
    EXPECT_TRUE(update->toDelete.isEmpty());
    EXPECT_FALSE(manager.updatesInProgress(*device));

    // At least the opening 0.0, a value during a map, the 0.5 and the closing nullopt.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), std::nullopt);
    // Every value between the first and the last is set, never falls, and stays at or below 1.
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        ASSERT_TRUE(progress[i]);
        EXPECT_GE(*progress[i], *progress[i - 1]);
        EXPECT_LE(*progress[i], 1.0);
    }
    // Progress counts whole maps: with two maps, the second starts at 1 of 2 = 0.5.
    EXPECT_TRUE(std::ranges::find(progress, std::optional<double>(0.5)) != progress.end());  // the second map's start
    const auto reports = reportsFor(*device);
    ASSERT_FALSE(reports.empty());
    for (const auto& report : reports) {
        // Each status report gives its progress as a whole percent from 0 to 100.
        EXPECT_EQ(report["statusId"], "DOWNLOADING_MAPS");
        EXPECT_TRUE(report["statusValue"].is_number_integer() && report["statusValue"] >= 0 &&
                    report["statusValue"] <= 100);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updating maps for Tavri B")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Update of maps done")));
    // No error line was logged.
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
}

// A map deselected halfway through its download leaves nothing staged once the
// device is analysed again; a selected map's staged file stays and resumes. Each
// kind sweeps its own folder only.
TEST_F(CloudMapSyncUpdaterTest, AnAnalysisRemovesTheStagedDownloadsOfDeselectedMaps) {
    // One terrain map and one weather map are selected, so one staged file of each kind must
    // survive.
    const auto device = selecting({"alps"}, {"alps-wind"});
    const qint64 partial = 3 * kPiece + 100;
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/.alps.tdb.part~"), remoteMap("alps").left(partial)));
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/.jura.tdb.part~"), remoteMap("jura").left(kPiece)));
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/weather/.alps-rain.wdb.part~"), "deselected"));
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/weather/.alps-wind.wdb.part~"), "selected"));

    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    // Only jura's staged file is removed: the maps analysis does not look into the weather folder.
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Removed 1 staged file left on ") + device->rootPath));
    EXPECT_EQ(testing_support::entriesOf(onVolume(*device, "Kivara Maps")),
              (QStringList{".alps.tdb.part~", "weather"}));
    EXPECT_EQ(testing_support::entriesOf(onVolume(*device, "Kivara Maps/weather")),
              (QStringList{".alps-rain.wdb.part~", ".alps-wind.wdb.part~"}));
    // The weather analysis sweeps its own folder and removes the deselected alps-rain staged file.
    analysed(*weather, device);
    EXPECT_EQ(testing_support::entriesOf(onVolume(*device, "Kivara Maps/weather")),
              QStringList{".alps-wind.wdb.part~"});

    await(maps->update(device));
    // The kept staged file resumes exactly as in the first test.
    EXPECT_EQ(rangesOf("/v1/maps/alps.tdb").back(),
              "bytes=" + std::to_string(partial - kPiece) + "-" + std::to_string(kAlpsSize));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/alps.tdb")), remoteMap("alps"));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Update of maps done")));
}

// A run holds a map's staged file from the start of its download, so that no sweep
// takes it meanwhile, and takes it only once no sweep looks through its folder.
TEST_F(CloudMapSyncUpdaterTest, ARunHoldsItsStagedFileOnceNoSweepHoldsItsFolder) {
    // Runs once with the folder free and once with it held.
    for (const bool swept : {false, true}) {
        SCOPED_TRACE(swept ? "swept" : "not swept");
        const auto device = selecting({"jura"});
        const auto update = analysed(*maps, device);
        ASSERT_TRUE(update);
        // Held files are compared by their canonical path.
        const QString folder = QFileInfo(onVolume(*device, "Kivara Maps")).canonicalFilePath();
        // When `swept`, the folder is held the way a sweep holds it, so the run has to wait before
        // holding its staged file.
        auto sweep = swept ? std::make_unique<FileHold>(device->rootPath, folder) : nullptr;
        toolkit::spawn(maps->update(device));

        // Right after the run starts, its staged file is held only if nobody held the folder.
        EXPECT_EQ(heldFiles(device->rootPath).contains(folder + "/.jura.tdb.part~"), !swept);
        // Releasing the folder lets the waiting run go on.
        sweep.reset();
        ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));
        EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/jura.tdb")), remoteMap("jura"));
        // A finished run leaves nothing held on the volume.
        EXPECT_TRUE(heldFiles(device->rootPath).isEmpty());
    }
}

TEST_F(CloudMapSyncUpdaterTest, WeatherTwinKeepsItsOwnFolderAndLeavesMapsOfTheRightSize) {
    const auto device = selecting({}, {"alps-wind", "alps-thermal"});
    // Zeros of the catalogue's size: analysis judges a present weather map by its size alone.
    const QByteArray sameSize(2 * kPiece, '\0');  // the catalogue's size, whatever the content
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/weather/alps-thermal.wdb"), sameSize));
    // Upper-case suffix, not selected, so it is deleted.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/weather/stale.WDB"), "stale"));
    // A terrain map in the parent folder is outside the weather updater's sweep.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/alps.tdb"), "a terrain map"));

    const auto update = analysed(*weather, device);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->tag(), QStringLiteral("weather"));
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"alps-wind"});
    EXPECT_EQ(update->toDelete, QStringList{"stale.WDB"});

    await(weather->update(device));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/weather/alps-wind.wdb")),
              remote("/v1/weather/alps-wind.wdb", &sim::CloudContent::weatherMaps));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/weather/alps-thermal.wdb")), sameSize);
    // The map of the right size is never requested.
    EXPECT_TRUE(servers.state().log().of("maps", "/v1/weather/alps-thermal.wdb").empty());
    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/weather/stale.WDB")));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/alps.tdb")), "a terrain map");
    EXPECT_TRUE(update->toDownload.empty());
    for (const auto& report : reportsFor(*device))
        EXPECT_EQ(report["statusId"], "DOWNLOADING_WEATHER");
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Update of weather done")));
}

// However long the device takes to flush a map, the loop goes on meanwhile; the
// map takes its name, and the run the next map, only once the map in hand is on
// the device.
TEST_F(CloudMapSyncUpdaterTest, EachMapIsFlushedOffTheLoopBeforeTheRunGoesOn) {
    const auto device = selecting({"alps", "dolo"});
    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    // Holds the flush of the alps map until `release`.
    testing_support::HeldFlushes flushes(QStringLiteral("alps.tdb"));
    // Measures how long the event loop is kept from turning.
    const testing_support::LoopWatch watch;
    toolkit::spawn(maps->update(device));

    // The loop keeps turning while the flush waits.
    ASSERT_TRUE(flushes.turnsWhileWaiting());
    // All of alps is in the staged file, yet it does not take its final name before the flush
    // ends.
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/.alps.tdb.part~")), remoteMap("alps"));
    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/alps.tdb")));
    // dolo is not asked for while alps is still being flushed.
    EXPECT_TRUE(rangesOf("/v1/maps/dolo.tdb").empty());
    EXPECT_TRUE(manager.updatesInProgress(*device));
    flushes.release();
    ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Update of maps done")));
    EXPECT_TRUE(update->toDownload.empty());
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/alps.tdb")), remoteMap("alps"));
    // No flush ran on the loop.
    EXPECT_EQ(flushes.onLoop(), 0);
    EXPECT_LT(watch.longestHold(), testing_support::looseHold());
}

TEST_F(CloudMapSyncUpdaterTest, CancelStopsOnlyTheMapBeingDownloaded) {
    const auto device = selecting({"alps", "dolo"});
    // The first map stops after its first piece until the simulator stops.
    servers.state().faults().set("maps", "/v1/maps/alps.tdb", sim::Fault::holdAfter(kPiece));
    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    toolkit::spawn(maps->update(device));
    // `value_or(0)` covers the nullopt before the run starts; a value above 0 means alps is under
    // way.
    ASSERT_TRUE(pumpUntil([&] { return update->progress.value().value_or(0) > 0; }));

    // The run goes on with the next map at once.
    await(update->cancel());
    ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));
    // The cancelled map stays on offer for a later run.
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"alps"});
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/dolo.tdb")), remoteMap("dolo"));
    // The cancelled download leaves its partial staged file for a later resume.
    EXPECT_LT(QFileInfo(onVolume(*device, "Kivara Maps/.alps.tdb.part~")).size(), kAlpsSize);
    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/alps.tdb")));
    // Progress is cleared when the run ends, even after a failure.
    EXPECT_FALSE(update->progress.value());
    EXPECT_TRUE(log.contains(
        QStringLiteral("🔄 Update of maps failed: 1 of 2 maps not downloaded (.alps.tdb.part~ cancelled)")));
}

// A cancel that comes before the first map is under way (the folder still held by a
// sweep) is not lost: it stops that map, and the run goes on with the next.
TEST_F(CloudMapSyncUpdaterTest, ACancelBeforeTheFirstMapStopsThatMap) {
    const auto device = selecting({"alps", "dolo"});
    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    // With the folder held, the run cannot start on alps yet.
    auto sweep = std::make_unique<FileHold>(device->rootPath, onVolume(*device, "Kivara Maps"));
    toolkit::spawn(maps->update(device));
    // The run already counts as in progress while it waits for the folder.
    ASSERT_TRUE(manager.updatesInProgress(*device));

    // The cancel lands while the run is still waiting for the folder.
    await(update->cancel());
    sweep.reset();
    ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"alps"});
    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/alps.tdb")));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/dolo.tdb")), remoteMap("dolo"));
    // Here the reason names alps.tdb, not its staged file as in the previous test.
    EXPECT_TRUE(
        log.contains(QStringLiteral("🔄 Update of maps failed: 1 of 2 maps not downloaded (alps.tdb cancelled)")))
        << log.lines.join(QLatin1Char('\n')).toStdString();
}

// An eject during the first of three maps ends the run as a whole: no other map is
// asked for, nothing on the volume changes after the press, and the volume is
// unmounted once the run has let its files go.
TEST_F(CloudMapSyncUpdaterTest, AnEjectDuringTheFirstOfThreeMapsEndsTheRunAndUnmounts) {
    const auto device = selecting({"alps", "dolo", "jura"});
    // A stray file that a finished run would delete; it must still be there.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/OLD.TDB"), "stray"));
    servers.state().faults().set("maps", "/v1/maps/alps.tdb", sim::Fault::holdAfter(kPiece));
    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    toolkit::spawn(maps->update(device));
    ASSERT_TRUE(pumpUntil([&] { return update->progress.value().value_or(0) > 0; }));

    // Snapshot of the maps folder as "name:size" entries.
    const auto volumeNow = [&] {
        QStringList files;
        for (const QString& name : testing_support::entriesOf(onVolume(*device, "Kivara Maps")))
            files.append(name + QLatin1Char(':') +
                         QString::number(QFileInfo(onVolume(*device, "Kivara Maps/" + name)).size()));
        return files;
    };
    const QStringList pressed = volumeNow();
    // Number of requests so far, so any later request can be detected.
    const auto requests = servers.state().log().of("maps").size();
    std::optional<QStringList> atUnmount;
    // Runs at unmount time, recording the volume as the run left it, and lets the unmount go
    // ahead.
    manager.setOnUnmount([&](QString) -> QCoro::Task<bool> {
        atUnmount = volumeNow();
        co_return true;
    });
    EXPECT_TRUE(await(manager.unmount(device)));
    // Nothing on the volume changed between the press and the unmount.
    EXPECT_EQ(atUnmount, pressed);
    EXPECT_FALSE(manager.updatesInProgress(*device));
    // The stalled alps body is let through only after the unmount, to check that late data reaches
    // nothing.
    servers.state().releaseStalls();
    EXPECT_TRUE(spawned.settle());
    EXPECT_EQ(volumeNow(), pressed);
    // dolo was never requested.
    for (const auto& request : servers.state().log().of("maps"))
        EXPECT_EQ(request.path.find("/v1/maps/dolo"), std::string::npos);
    EXPECT_LE(servers.state().log().of("maps").size(), requests);
    // All three maps stay on offer.
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), (QStringList{"alps", "dolo", "jura"}));
    EXPECT_TRUE(log.contains(
        QStringLiteral("🔄 Update of maps failed: 3 of 3 maps not downloaded (the device is being ejected)")))
        << log.lines.join(QLatin1Char('\n')).toStdString();
}

// A run that did not bring every map says so, with the first map's reason, and the
// row keeps offering the maps it left; nothing short lies under the map's name,
// also after whole answers of half its length.
TEST_F(CloudMapSyncUpdaterTest, ARunThatMissedAMapEndsFailed) {
    const struct {
        const char* name;
        sim::Fault fault;
        QString reason;
    } cases[] = {
        {"answered 500", sim::Fault::status(500).sparingHead(),
         QStringLiteral("Server did not send .jura.tdb.part~ from byte 0 (status 500)")},
        {"cut", sim::Fault::dropMidBody().sparingHead(), QStringLiteral("Error downloading .jura.tdb.part~ (")},
        {"short", sim::Fault::shortBody().sparingHead(),
         QStringLiteral("Download of .jura.tdb.part~ ended at byte 4096 of 8193")},
        {"short and chunked", sim::Fault::shortChunked().sparingHead(),
         QStringLiteral("Download of .jura.tdb.part~ ended at byte 4096 of 8193")},
    };
    // A fresh device for each case, so no staged file carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = selecting({"dolo", "jura"});
        servers.state().faults().set("maps", "/v1/maps/jura.tdb", c.fault);
        const auto update = analysed(*maps, device);
        ASSERT_TRUE(update);
        // Cleared so the failure line can be checked as the very last line.
        log.lines.clear();
        await(maps->update(device));
        // Cleared before the next case, so dolo and the next jura request start clean.
        servers.state().faults().clearAll();
        const QString failed = QStringLiteral("🔄 Update of maps failed: 1 of 2 maps not downloaded (") + c.reason;
        ASSERT_GE(log.indexOf(failed), 0) << log.lines.join(u'\n').toStdString();
        EXPECT_EQ(log.indexOf(failed), log.lines.size() - 1);
        EXPECT_FALSE(log.contains(QStringLiteral("🔄 Update of maps done")));
        // Only the failed map is left; dolo was downloaded despite jura's failure.
        EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"jura"});
        EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/dolo.tdb")), remoteMap("dolo"));
        // However the download ended, nothing lies under jura's final name.
        EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/jura.tdb")));
    }
}

TEST_F(CloudMapSyncUpdaterTest, KeysThatAreNoFileNamesNameNothing) {
    // With its suffix, one byte longer than a volume's file name may be.
    const std::string tooLong(241, 'k');
    // Every bad key is selected, so only the key check can keep them out.
    const auto device = selecting({"../x", "a/b", "..", tooLong, "alps", "jura"});
    const std::string alpsUrl = servers.sim().url("maps") + "/v1/maps/alps.tdb";
    nlohmann::ordered_json features = nlohmann::ordered_json::array();
    // Each bad key points at alps's real file, so any write it caused would leave alps bytes
    // somewhere.
    for (const char* key : {"../x", "a/b", "..", tooLong.c_str(), "alps"})
        features.push_back({{"properties", {{"key", key}, {"url", alpsUrl}, {"size", kAlpsSize}}}});
    // An address that is no secure web address leaves the map to download, and its file as it is.
    features.push_back({{"properties", {{"key", "jura"}, {"url", "file:///etc/hosts"}, {"size", 1}}}});
    // jura's catalogue size is 1, so this 4-byte file does not match and jura is offered for
    // download.
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/jura.tdb"), "kept"));
    setCatalogue(features);

    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    // Keys that are no file names are dropped at analysis; the bad address is noticed only during
    // the run.
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), (QStringList{"alps", "jura"}));
    EXPECT_TRUE(update->toDelete.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Skipped the map \"../x\": its key is no file name")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Skipped the map \"a/b\": its key is no file name")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("🔄 Skipped the map \"%1\": its key is no file name").arg(QString::fromStdString(tooLong))));
    await(maps->update(device));

    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Skipped the map \"jura\": its address is no secure web address")));
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"jura"});
    // Only the two final names are in the folder; no staged file is left for jura.
    EXPECT_EQ(testing_support::entriesOf(onVolume(*device, "Kivara Maps")), (QStringList{"alps.tdb", "jura.tdb"}));
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/jura.tdb")), "kept");
    // Nothing was written at the root of the volume or above it.
    EXPECT_FALSE(QFile::exists(onVolume(*device, "x.tdb")));
    EXPECT_FALSE(QFile::exists(onVolume(*device, "../x.tdb")));
}

// One odd entry is skipped with a log line; the rest of the catalogue is used.
TEST_F(CloudMapSyncUpdaterTest, OddCatalogueEntriesAreSkippedAndTheRestSyncs) {
    const auto device = selecting({"5", "alps", "nourl", "nullurl", "xsize"});
    const std::string alpsUrl = servers.sim().url("maps") + "/v1/maps/alps.tdb";
    // Entries in order: no properties, no url, null url, null key, a string size, a numeric key,
    // then a valid entry.
    setCatalogue(ordered_json::array({
        {{"type", "Feature"}},
        {{"properties", {{"key", "nourl"}, {"size", kAlpsSize}}}},
        {{"properties", {{"key", "nullurl"}, {"url", nullptr}, {"size", kAlpsSize}}}},
        {{"properties", {{"key", nullptr}, {"url", alpsUrl}, {"size", kAlpsSize}}}},
        {{"properties", {{"key", "xsize"}, {"url", alpsUrl}, {"size", "x"}}}},
        {{"properties", {{"key", 5}, {"url", alpsUrl}, {"size", kAlpsSize}}}},
        {{"properties", {{"key", "alps"}, {"url", alpsUrl}, {"size", kAlpsSize}}}},
    }));

    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    // The numeric key 5 is read as "5"; the other five odd entries are skipped.
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), (QStringList{"5", "alps"}));
    EXPECT_EQ(log.lines.filter(QStringLiteral("☁️ Skipped a catalogue entry: ")).size(), 5);
    await(maps->update(device));
    EXPECT_EQ(testing_support::entriesOf(onVolume(*device, "Kivara Maps")), (QStringList{"5.tdb", "alps.tdb"}));
    // "5" points at alps's address, so it holds alps's bytes.
    EXPECT_EQ(contentOf(onVolume(*device, "Kivara Maps/5.tdb")), remoteMap("alps"));
}

TEST_F(CloudMapSyncUpdaterTest, AnalysisThatCannotReadItsCatalogueAttachesNothingUntilItCan) {
    const auto device = selecting({"alps"});
    // A reply without "features" cannot be read as a catalogue.
    servers.state().setReply("maps", "/v1/catalogues/maps", sim::Reply::json({{"type", "FeatureCollection"}}));
    EXPECT_THROW(await(maps->analyse(device)), toolkit::Error);
    // A failed analysis leaves nothing attached.
    EXPECT_FALSE(device->getUpdate(*maps));

    // Back to the default catalogue, so the next analysis succeeds.
    servers.state().clearReply("maps", "/v1/catalogues/maps");
    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"alps"});
}

// Plugged in again after a map was deselected in the cloud: the analysis waits for
// this plug's sign-in and offers what the account selects now, not what it selected
// at the sign-in of the earlier plug.
TEST_F(CloudMapSyncUpdaterTest, APlugAgainTakesTheSelectionOfItsOwnSignIn) {
    const auto device = selecting({"alps", "jura"});
    ASSERT_EQ(membersOf(analysed(*maps, device)->toDownload, &MapRecord::key), (QStringList{"alps", "jura"}));
    // The cloud now selects only jura, while the first plug's sign-in saw alps and jura.
    selectMaps(*device, {"jura"}, {});

    // A new device object for the same volume, not yet signed in.
    const auto again = testing_support::CloudVolumes::reconnected(*device);
    bool ended = false;
    // Arguments are passed as parameters, not captures, so they live in the coroutine frame after
    // the lambda object is destroyed.
    toolkit::spawn([](CloudMapsUpdater& updater, std::shared_ptr<Device> plugged, bool& end) -> QCoro::Task<> {
        co_await updater.analyse(plugged);
        end = true;
    }(*maps, again, ended));
    // Three seconds without this plug's sign-in do not end the analysis.
    clock.advance(3s);
    EXPECT_FALSE(ended);
    ASSERT_TRUE(login(again));
    // Advances the clock after sign-in, so a wait that polls on the clock sees it.
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    const auto update = std::dynamic_pointer_cast<CloudMapSyncUpdate>(again->getUpdate(*maps));
    ASSERT_TRUE(update);
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), QStringList{"jura"});
}

TEST_F(CloudMapSyncUpdaterTest, DownloadWithoutConnectionEndsTheRunBeforeAnyDeletion) {
    const auto device = selecting({"alps", "dolo"});
    // Opening and closing a server yields a local port nothing listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string nowhere = "https://127.0.0.1:" + std::to_string(closed.serverPort()) + "/alps.tdb";
    closed.close();
    // alps, listed first, points at that port, and dolo at the simulator.
    setCatalogue(
        {{{"properties", {{"key", "alps"}, {"url", nowhere}, {"size", kAlpsSize}}}},
         {{"properties",
           {{"key", "dolo"}, {"url", servers.sim().url("maps") + "/v1/maps/dolo.tdb"}, {"size", 2 * kPiece + 7}}}}});
    ASSERT_TRUE(putFile(onVolume(*device, "Kivara Maps/OLD.TDB"), "stray"));

    const auto update = analysed(*maps, device);
    ASSERT_TRUE(update);
    // A failed connection makes the run throw instead of logging a per-map failure.
    EXPECT_ANY_THROW(await(maps->update(device)));
    // Deletions come after the downloads, so a run that threw deleted nothing.
    EXPECT_TRUE(QFile::exists(onVolume(*device, "Kivara Maps/OLD.TDB")));
    // The run stopped at alps and never reached dolo.
    EXPECT_FALSE(QFile::exists(onVolume(*device, "Kivara Maps/dolo.tdb")));
    EXPECT_EQ(membersOf(update->toDownload, &MapRecord::key), (QStringList{"alps", "dolo"}));
    EXPECT_EQ(update->toDelete, QStringList{"OLD.TDB"});
    // Progress and the in-progress state are cleared even when the run throws.
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
}

}  // namespace
