/*
 * Tests the airspace updater, from parsing dated .cub names into AirspaceFile values, through the
 * ordered AirspaceMap that holds one file per area, to AirspaceUpdater's refresh, analyse and
 * update runs against simulated servers and volumes. Each fixture test first refreshes to read the
 * family lists, then analyses a device, which attaches an AirspaceUpdate listing the files to
 * copy, then runs update and pumps the event loop until the done log line appears. The order
 * matters because analyse compares a device only with lists already read. Server content, replies
 * and faults are set through servers.state(), and list() replaces the Tavri list.
 */
#include "updater/updaters/airspace_updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bridge/native_usb_detector.h"
#include "cloud/cloud.h"
#include "sim/airspace_catalog.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"
#include "support/caught_errors.h"
#include "support/folder_watcher.h"
#include "support/held_flushes.h"
#include "support/log_capture.h"
#include "support/loop_watch.h"
#include "support/progress_steps.h"
#include "support/pump.h"
#include "support/status_values.h"
#include "support/updater_fixture.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/airspace_file.h"
#include "updater/updaters/airspace_update.h"
#include "utils/network.h"
#include "utils/volume_writer.h"

using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

// Midnight UTC, the time the expected parse results carry for a bare date.
QDateTime utc(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC); }

// Collects full file names, not area keys, in the map's iteration order, so a comparison checks
// order as well as content.
QStringList areasOf(const AirspaceMap& map) {
    QStringList areas;
    for (const AirspaceFile& file : map)
        areas.append(file.name);
    return areas;
}

// An unreadable or absent file reads as "<missing>", which no served or held content equals, so a
// missing file never passes as an empty one.
QByteArray fileAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Copies with the explicit size, so zero bytes inside the served content are kept.
QByteArray served(const std::string& name) {
    const std::string bytes = sim::AirspaceCatalog::file(name);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

TEST(AirspaceFile, ParsesDatedCubNames) {
    // 244 bytes, the longest name a volume takes with the hidden name it is written
    // under first; one more and it is skipped before any request.
    const std::string longest = std::string(229, 'a') + "_2020-01-01.cub";
    const std::string tooLong = "a" + longest;
    const std::string tooLongLogged = "🔄 Error: bad airspace name (" + tooLong + ")";
    // The table shows what parsing does. It trims blanks and a trailing CR, lower-cases and drops
    // a leading folder. It rolls an out-of-range date over, so 2020-13-01 becomes 2021-01-01 and
    // 2021-02-30 becomes 2021-03-02. Non-.cub and empty lines are skipped silently. A .cub name
    // with a bad shape, an empty area, a backslash, a drive colon, a control byte (logged escaped
    // as \x01) or a "?" is rejected with one log line.
    const struct {
        const char* line;
        std::optional<AirspaceFile> file;
        const char* logged;  // the log line, if any
    } cases[] = {
        {"alps_2020-05-01.cub", AirspaceFile{"alps_2020-05-01.cub", "alps", utc(2020, 5, 1)}, nullptr},
        {" ALPS_2020-06-01.CUB \r", AirspaceFile{"alps_2020-06-01.cub", "alps", utc(2020, 6, 1)}, nullptr},
        {"lists/east_tyrol_2021-02-03.cub", AirspaceFile{"east_tyrol_2021-02-03.cub", "east_tyrol", utc(2021, 2, 3)},
         nullptr},
        {"x_2020-13-01.cub", AirspaceFile{"x_2020-13-01.cub", "x", utc(2021, 1, 1)}, nullptr},  // carried over
        {"x_2021-02-30.cub", AirspaceFile{"x_2021-02-30.cub", "x", utc(2021, 3, 2)}, nullptr},
        {"my area#2_2021-06-01.cub", AirspaceFile{"my area#2_2021-06-01.cub", "my area#2", utc(2021, 6, 1)}, nullptr},
        {"readme.txt", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {"bad.cub", std::nullopt, "🔄 Error: bad airspace name (bad.cub)"},
        {"_2020-01-01.cub", std::nullopt, "🔄 Error: bad airspace name (_2020-01-01.cub)"},
        {"..\\alps_2020-01-01.cub", std::nullopt, "🔄 Error: bad airspace name (..\\alps_2020-01-01.cub)"},
        {"c:alps_2020-01-01.cub", std::nullopt, "🔄 Error: bad airspace name (c:alps_2020-01-01.cub)"},
        {"al\x01ps_2020-01-01.cub", std::nullopt, "🔄 Error: bad airspace name (al\\x01ps_2020-01-01.cub)"},
        {"x_2020-ab-01.cub", std::nullopt, "🔄 Error: bad airspace date format (x_2020-ab-01.cub)"},
        {"x_20-01-01.cub", std::nullopt, "🔄 Error: bad airspace date format (x_20-01-01.cub)"},
        {"x_+202-01-01.cub", std::nullopt, "🔄 Error: bad airspace date format (x_+202-01-01.cub)"},
        {"a?_2020-01-01.cub", std::nullopt, "🔄 Error: bad airspace name (a?_2020-01-01.cub)"},
        {longest.c_str(), AirspaceFile{longest.c_str(), QString(229, u'a'), utc(2020, 1, 1)}, nullptr},
        {tooLong.c_str(), std::nullopt, tooLongLogged.c_str()},
    };
    // Each case gets its own LogCapture, so a line logged by one case cannot show up in the next;
    // SCOPED_TRACE names the failing input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        testing_support::LogCapture log;
        EXPECT_EQ(AirspaceFile::parse(QString::fromUtf8(c.line)), c.file);
        // A rejected name logs exactly one line; an accepted or silently skipped one logs none.
        EXPECT_EQ(log.lines, c.logged ? QStringList{QString::fromUtf8(c.logged)} : QStringList());
    }
}

TEST(AirspaceFile, ListsKeepTheNewestFileOfEachAreaAndTheFirstOfEqualDates) {
    testing_support::LogCapture log;
    // Of two names with one date, the first listed stays.
    const AirspaceMap map = parseAirspaces({"alps_2020-05-01.cub", "ALPS_2020-06-01.CUB", "alps_2020-06-01b.cub",
                                            "readme.txt", "bad.cub", "x_2020-ab-01.cub", "france_2020-01-01.cub",
                                            "alps_2020-04-01.cub", "france_2020-01-01.cub", "france_2020-01-01.CUB "});
    EXPECT_EQ(areasOf(map), (QStringList{"alps_2020-06-01.cub", "france_2020-01-01.cub"}));
    EXPECT_EQ(log.lines.size(), 2);
}

TEST(AirspaceMap, KeepsTheOrderOfItsAreasThroughReplacementsAndRemovals) {
    AirspaceMap map;
    // Builds names like a7_2021-01-05.cub, with the day padded to two digits; the dereference
    // relies on every such name parsing.
    const auto file = [](int area, int day) {
        const QString name = QStringLiteral("a%1_2021-01-%2.cub").arg(area).arg(day, 2, 10, QLatin1Char('0'));
        return *AirspaceFile::parse(name);
    };
    QStringList expected;
    for (int area = 0; area < 100; ++area)
        map.put(file(area, 1));
    // Most removed, so the places they leave are given back on the way.
    for (int area = 0; area < 100; ++area) {
        // Keeps only a3, a13, ..., a93: ten areas out of a hundred.
        if (area % 10 != 3) {
            EXPECT_TRUE(map.remove(QStringLiteral("a%1").arg(area)));
        }
    }
    // remove reports false for an area that is no longer held.
    EXPECT_FALSE(map.remove(QStringLiteral("a0")));
    map.put(file(23, 2));         // replaced where it stands
    // Day 01 is not newer than the held day 01, so a33 stays unchanged and in place.
    map.keepNewest(file(33, 1));  // not newer: kept as it is
    // a0 was removed, so it comes back at the end rather than at its old first place.
    map.put(file(0, 5));          // back, at the end
    for (int area = 3; area < 100; area += 10)
        expected.append(QStringLiteral("a%1_2021-01-%2.cub").arg(area).arg(area == 23 ? "02" : "01"));
    expected.append(QStringLiteral("a0_2021-01-05.cub"));
    EXPECT_EQ(areasOf(map), expected);
    // The ten kept areas plus the re-added a0.
    EXPECT_EQ(map.size(), 11u);
    EXPECT_EQ(map.find(QStringLiteral("a23"))->name, QStringLiteral("a23_2021-01-02.cub"));
    EXPECT_FALSE(map.find(QStringLiteral("a24")));
}

class AirspaceUpdaterTest : public testing_support::UpdaterFixture {
protected:
    // Registering in the constructor lets the manager know the updater before any test analyses or
    // updates a device.
    AirspaceUpdaterTest() { manager.registerUpdater(updater); }

    // A volume made by the simulator holding the given airspace file names.
    std::shared_ptr<Device> volume(const DeviceType& type, const QStringList& held = {}) {
        auto device = madeVolume({.model = type.value.toStdString()});
        QDir().mkpath(updater->airspacePath(*device));
        for (const QString& name : held) {
            QFile file(QDir(updater->airspacePath(*device)).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("held");
        }
        return device;
    }
    // dynamic_pointer_cast gives null when no update is attached, which the tests use to check
    // that nothing was attached.
    std::shared_ptr<AirspaceUpdate> analysed(const std::shared_ptr<Device>& device,
                                             testing_support::PumpOptions options = {}) {
        await(updater->analyse(device), options);
        return std::dynamic_pointer_cast<AirspaceUpdate>(device->getUpdate(*updater));
    }
    QStringList folderOf(const Device& device) {
        // Hidden entries are listed too, so a hidden temporary name left by a write would show in
        // the comparisons.
        return QDir(updater->airspacePath(device)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void list(std::vector<std::string> tavri) {
        // Replaces the whole Tavri list the simulated server serves from then on.
        servers.state().updateContent([&](sim::MakerContent& content) { content.tavriAirspaces = std::move(tavri); });
    }

    std::shared_ptr<AirspaceUpdater> updater = std::make_shared<AirspaceUpdater>();
};

TEST_F(AirspaceUpdaterTest, RefreshOnlyAddsOrReplacesAreas) {
    await(updater->refresh());
    // With the simulator's default content, the Tavri list has four areas and the Drovo list two.
    EXPECT_EQ(areasOf(updater->airspacesTavri), (QStringList{"alps_2021-06-01.cub", "france_2021-04-20.cub",
                                                             "germany_2021-05-15.cub", "switzerland_2021-02-10.cub"}));
    EXPECT_EQ(areasOf(updater->airspacesDrovo), (QStringList{"alps_2021-06-01.cub", "europe_2021-05-01.cub"}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updater for airspace refreshed")));

    // An area gone from the list stays; a listed one is replaced where it stands.
    list({"germany_2021-01-01.cub", "italy_2021-07-01.cub"});
    await(updater->refresh());
    // germany goes from 2021-05-15 to the older 2021-01-01. A refresh therefore takes the listed
    // file for an area whatever its date, keeps that area's place, and appends the new italy at
    // the end.
    EXPECT_EQ(areasOf(updater->airspacesTavri),
              (QStringList{"alps_2021-06-01.cub", "france_2021-04-20.cub", "germany_2021-01-01.cub",
                           "switzerland_2021-02-10.cub", "italy_2021-07-01.cub"}));

    // A failed Drovo list fails the refresh after the Tavri list has been taken.
    list({"poland_2021-07-01.cub"});
    servers.state().faults().set("cache", std::string(sim::MakerPaths::drovoAirspaceList), sim::Fault::status(500));
    // The Tavri list is read before the Drovo one, so poland is already taken when the refresh
    // throws, and the Drovo map keeps its two files.
    EXPECT_THROW(await(updater->refresh()), std::exception);
    EXPECT_TRUE(updater->airspacesTavri.find(QStringLiteral("poland")));
    EXPECT_EQ(updater->airspacesDrovo.size(), 2u);
}

TEST_F(AirspaceUpdaterTest, AListOfTenMebibytesIsReadAndComparedInTurnsOfTheLoopAndALongerOneRefused) {
    // Made first: the volume maker writes every listed file.
    const auto device = volume(DeviceType::tavriB, {"area7_2021-02-01.cub"});
    std::string names;
    std::size_t count = 0;
    // Lines are 26 to 30 bytes, so the loop stops once the text reaches at least 10,485,720 bytes,
    // within 40 bytes of 10 MiB (10,485,760).
    while (names.size() + 40 < (10u << 20))
        names += "area" + std::to_string(count++) + "_2021-01-01.cub\r\n";
    // Served as it is: the simulator would spend longer compressing a text than the program reading it.
    servers.state().setReply("cache", std::string(sim::MakerPaths::tavriAirspaceList), sim::Reply::file(names));

    // Each reads and compares some 270,000 names a turn's worth at a time: minutes under
    // the sanitizers on a busy machine.
    const testing_support::PumpOptions longWork{.timeout = std::chrono::minutes(2)};
    const testing_support::LoopWatch watch;
    await(updater->refresh(), longWork);
    const auto update = analysed(device, longWork);
    // No single turn of the event loop may be held longer than the loose bound, although both
    // calls handle some 270,000 names.
    EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    EXPECT_EQ(updater->airspacesTavri.size(), count);
    // area7 is already on the device with the listed date, so it is the one area not offered.
    EXPECT_EQ(update->airspaces.value().size(), count - 1);
    EXPECT_EQ(update->airspaces.value().begin()->name, QStringLiteral("area0_2021-01-01.cub"));
    EXPECT_FALSE(update->airspaces.value().find(QStringLiteral("area7")));

    // At least 10,485,720 plus 64 bytes passes 10,485,760, so this reply is over the limit.
    names.append(std::string(64, 'x'));
    servers.state().setReply("cache", std::string(sim::MakerPaths::tavriAirspaceList), sim::Reply::file(names));
    EXPECT_THROW(await(updater->refresh()), TransferError);
    // A refused list leaves the map that was read before.
    EXPECT_EQ(updater->airspacesTavri.size(), count);
}

TEST_F(AirspaceUpdaterTest, ATavriDeviceGetsNewerFilesAndKeepsItsOlderOnes) {
    list({"alps_2020-06-01.cub", "france_2020-01-01.cub", "my area#2_2021-06-01.cub"});
    await(updater->refresh());
    // alps on the device (05-01) is older than listed (06-01), so it is offered. france on the
    // device (02-01) is newer than listed (01-01), so it is not. my area#2 is absent, so it is
    // offered.
    const auto device = volume(DeviceType::tavriB, {"alps_2020-05-01.cub", "france_2020-02-01.cub"});
    const auto update = analysed(device);
    EXPECT_EQ(areasOf(update->airspaces.value()), (QStringList{"alps_2020-06-01.cub", "my area#2_2021-06-01.cub"}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found 2 new airspaces")));

    std::vector<QString> shown;
    // Records each file name shown while copying. The expected values show the area with its first
    // letter raised: "Alps", "My area#2".
    update->currentFile.addListener([&] { shown.push_back(update->currentFile.value().value_or(QString())); });
    const testing_support::ProgressSteps steps(update->progress);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airspace done")); }));

    const QDir folder(updater->airspacePath(*device));
    EXPECT_EQ(fileAt(folder.filePath(QStringLiteral("alps_2020-06-01.cub"))), served("alps_2020-06-01.cub"));
    EXPECT_EQ(fileAt(folder.filePath(QStringLiteral("my area#2_2021-06-01.cub"))), served("my area#2_2021-06-01.cub"));
    // The older alps file stays beside the new one: an update only adds files.
    EXPECT_EQ(folderOf(*device), (QStringList{"alps_2020-05-01.cub", "alps_2020-06-01.cub", "france_2020-02-01.cub",
                                              "my area#2_2021-06-01.cub"}));
    // The "#" and the blank went encoded: the server saw the name itself.
    EXPECT_EQ(servers.state().log().of("cache", "/airspace/my area#2_2021-06-01.cub").size(), 1u);
    EXPECT_EQ(shown, (std::vector<QString>{"Alps", "My area#2"}));
    // Two files give progress steps of 0, one half and one.
    EXPECT_EQ(steps.values, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_TRUE(update->airspaces.value().empty());
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updating airspace for Tavri B")));
    const auto reported = [&] { return testing_support::reportedValues(servers.state(), "UPDATING_AIRSPACE"); };
    ASSERT_TRUE(pumpUntil([&] { return !reported().empty() && reported().back() == 100; }));
    // The percentages reported to the server under UPDATING_AIRSPACE must end at 100 and never
    // fall.
    EXPECT_TRUE(testing_support::isRising(reported())) << ::testing::PrintToString(reported());

    // Identified anew, the device has nothing to copy; nor has one holding newer files.
    EXPECT_TRUE(
        analysed(Device::create(device->type, device->rootPath, QStringLiteral("4711")))->airspaces.value().empty());
    EXPECT_TRUE(analysed(volume(DeviceType::tavriB,
                                {"alps_2020-07-01.cub", "france_2020-02-01.cub", "my area#2_2022-01-01.cub"}))
                    ->airspaces.value()
                    .empty());
}

// However long the device takes to flush a file, the loop goes on meanwhile; the
// run takes the next file, or ends, only once the file in hand is on the device.
TEST_F(AirspaceUpdaterTest, EachFileIsFlushedOffTheLoopBeforeTheRunGoesOn) {
    list({"alps_2020-06-01.cub", "france_2020-01-01.cub"});
    await(updater->refresh());
    const auto device = volume(DeviceType::tavriB);
    analysed(device);
    // Holds the flush of the alps file until release() is called.
    testing_support::HeldFlushes flushes(QStringLiteral("alps_2020-06-01.cub"));
    const testing_support::LoopWatch watch;
    await(updater->update(device));

    // The loop must keep turning while the alps flush waits.
    ASSERT_TRUE(flushes.turnsWhileWaiting());
    // france is not even requested while alps is unflushed, and the run is neither done nor off
    // the manager's list.
    EXPECT_TRUE(servers.state().log().of("cache", "/airspace/france_2020-01-01.cub").empty());
    EXPECT_FALSE(log.contains(QStringLiteral("🔄 Update of airspace done")));
    EXPECT_TRUE(manager.updatesInProgress(*device));
    flushes.release();
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airspace done")); }));
    EXPECT_EQ(folderOf(*device), (QStringList{"alps_2020-06-01.cub", "france_2020-01-01.cub"}));
    // No flush may have run on the loop's own thread.
    EXPECT_EQ(flushes.onLoop(), 0);
    EXPECT_LT(watch.longestHold(), testing_support::looseHold());
}

// A device that stops answering holds only itself: while every flush on one volume
// waits for good, with more of its writes behind them than a few threads serve,
// another device's update runs to its end and that device ejects.
TEST_F(AirspaceUpdaterTest, ADeviceThatStopsAnsweringHoldsOnlyItself) {
    list({"alps_2020-06-01.cub", "france_2020-01-01.cub"});
    await(updater->refresh());
    const auto stuck = volume(DeviceType::tavriB);
    const auto device = volume(DeviceType::tavriB);
    analysed(device);
    // Holds every flush under the stuck volume's canonical root, the form the held flushes are
    // matched by.
    testing_support::HeldFlushes flushes(QFileInfo(stuck->rootPath).canonicalFilePath());
    std::vector<QCoro::Task<bool>> writes;
    // Six writes queue behind the held flushes, more than the few serving threads, so they must
    // not hold the other device's update.
    for (int i = 0; i < 6; ++i)
        writes.push_back(writeVolumeFile(stuck->rootPath, QStringLiteral("held%1.cub").arg(i), "held"));
    // Waits until at least one flush of the stuck volume is held before the other device's update
    // starts.
    ASSERT_TRUE(pumpUntil([&] { return !flushes.waiting().isEmpty(); }));

    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airspace done")); }));
    EXPECT_EQ(folderOf(*device), (QStringList{"alps_2020-06-01.cub", "france_2020-01-01.cub"}));
    const testing_support::FolderWatcher watcher(QFileInfo(device->rootPath).path());
    NativeUsbDetector detector;
    manager.setOnUnmount([&detector](const QString& path) { return detector.unmount(path); });
    // Ejecting goes through the native detector; afterwards the device's root no longer exists,
    // while the stuck volume's flushes are still held.
    EXPECT_TRUE(await(manager.unmount(device)));
    EXPECT_FALSE(QFileInfo::exists(device->rootPath));
    EXPECT_FALSE(flushes.waiting().isEmpty());

    // Once the device answers again, all of its writes land.
    flushes.release();
    // After release, every queued write reports success, and the last one's content is on the
    // volume.
    for (auto& write : writes)
        EXPECT_TRUE(await(std::move(write)));
    EXPECT_EQ(fileAt(QDir(stuck->rootPath).filePath(QStringLiteral("held5.cub"))), "held");
}

TEST_F(AirspaceUpdaterTest, EachFamilyHasItsListAndFolder) {
    await(updater->refresh());
    const auto drovo = volume(DeviceType::drovo);
    // A Drovo keeps its airspace files in an "airspaces" folder under its root.
    EXPECT_EQ(updater->airspacePath(*drovo), QDir(drovo->rootPath).filePath(QStringLiteral("airspaces")));
    analysed(drovo);
    await(updater->update(drovo));
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airspace done")); }));
    EXPECT_EQ(folderOf(*drovo), (QStringList{"alps_2021-06-01.cub", "europe_2021-05-01.cub"}));
    EXPECT_EQ(fileAt(QDir(updater->airspacePath(*drovo)).filePath(QStringLiteral("europe_2021-05-01.cub"))),
              served("europe_2021-05-01.cub"));
    // Drovo files are fetched under /airspace/drovo/, apart from the Tavri ones.
    EXPECT_EQ(servers.state().log().of("cache", "/airspace/drovo/europe_2021-05-01.cub").size(), 1u);

    // A Quadrel has no list: its folder is made, with nothing to copy.
    sim::VolumeOptions options;
    options.model = "quadrel";
    options.serial = 4711;
    const QString root = folders.filePath(QStringLiteral("quadrel"));
    sim::VolumeMaker().make(options, root.toStdString());
    const auto quadrel = Device::create(DeviceType::quadrel, root, QStringLiteral("4711"));
    // An empty URI marks a family without a list. Analysing still attaches an update, with nothing
    // to copy, and creates the device's airspace folder.
    EXPECT_TRUE(updater->airspaceUri(*quadrel).isEmpty());
    EXPECT_TRUE(analysed(quadrel)->airspaces.value().empty());
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Airfields and Airspace/Kivara Cloud"))).isDir());
}

// A device is compared only with a list that was read: before, its row waits,
// neither "up-to-date" nor offering what was never checked. A Quadrel has no list to wait for.
TEST_F(AirspaceUpdaterTest, WithoutItsFamilysListReadNothingIsAttached) {
    const auto tavri = volume(DeviceType::tavriB);
    const auto drovo = volume(DeviceType::drovo);
    const auto quadrel = volume(DeviceType::quadrel);
    // Every request to the cache server fails with 500, so neither family list is read.
    servers.state().faults().set("cache", "*", sim::Fault::status(500));
    EXPECT_THROW(await(updater->refresh()), TransferError);
    // With no list read, no update is attached to the Tavri or Drovo devices, while the Quadrel
    // still gets one.
    EXPECT_FALSE(analysed(tavri));
    EXPECT_FALSE(analysed(drovo));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Airspace of Tavri B not checked: its list was not read")));
    ASSERT_TRUE(analysed(quadrel));

    // The Tavri list read, the Drovo list not.
    servers.state().faults().clearAll();
    // Only the Drovo list fails now, so the Tavri device is compared and offered files, while the
    // Drovo one waits until a later refresh succeeds.
    servers.state().faults().set("cache", std::string(sim::MakerPaths::drovoAirspaceList), sim::Fault::status(500));
    EXPECT_THROW(await(updater->refresh()), TransferError);
    ASSERT_TRUE(analysed(tavri));
    EXPECT_FALSE(analysed(tavri)->airspaces.value().empty());
    EXPECT_FALSE(analysed(drovo));
    servers.state().faults().clearAll();
    await(updater->refresh());
    EXPECT_TRUE(analysed(drovo));
}

TEST_F(AirspaceUpdaterTest, AFailedCopyKeepsTheRestListedForTheNextRun) {
    list({"a_2021-01-01.cub", "b_2021-01-01.cub", "c_2021-01-01.cub"});
    await(updater->refresh());
    // Each fault is tried once on b: a 500 reply and a body dropped mid-transfer.
    const sim::Fault faults[] = {sim::Fault::status(500), sim::Fault::dropMidBody()};
    for (const sim::Fault& fault : faults) {
        SCOPED_TRACE(fault.statusCode);
        const auto device = volume(DeviceType::tavriB);
        const auto update = analysed(device);
        servers.state().faults().set("cache", "/airspace/b_2021-01-01.cub", fault.once());
        testing_support::CaughtErrors caught;
        log.lines.clear();
        await(updater->update(device));
        ASSERT_TRUE(pumpUntil([&] { return !caught.errors.isEmpty(); }));
        // A failed copy leaves no trace of b on the device, hidden files included, and keeps b and
        // c listed. The run ends without the done line, with progress cleared and the device off
        // the manager's list.
        EXPECT_EQ(folderOf(*device), QStringList{"a_2021-01-01.cub"});  // no part of b, not even a temporary file
        EXPECT_EQ(areasOf(update->airspaces.value()), (QStringList{"b_2021-01-01.cub", "c_2021-01-01.cub"}));
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(manager.updatesInProgress(*device));
        EXPECT_FALSE(log.contains(QStringLiteral("🔄 Update of airspace done")));

        // The second run copies the remaining b and c and empties the list.
        await(updater->update(device));
        ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airspace done")); }));
        EXPECT_EQ(folderOf(*device), (QStringList{"a_2021-01-01.cub", "b_2021-01-01.cub", "c_2021-01-01.cub"}));
        EXPECT_EQ(fileAt(QDir(updater->airspacePath(*device)).filePath(QStringLiteral("b_2021-01-01.cub"))),
                  served("b_2021-01-01.cub"));
        EXPECT_TRUE(update->airspaces.value().empty());
    }
}

TEST_F(AirspaceUpdaterTest, CancelLetsTheFileInHandFinishAndCopiesNoMore) {
    list({"a_2021-01-01.cub", "b_2021-01-01.cub", "c_2021-01-01.cub"});
    await(updater->refresh());
    // b's body comes slowly, 512 bytes per 20 ms, so the cancel issued when b is shown arrives
    // while b is still being copied.
    servers.state().faults().set("cache", "/airspace/b_2021-01-01.cub",
                                 sim::Fault::slowBody(std::chrono::milliseconds(20), 512));
    const auto device = volume(DeviceType::tavriB);
    const auto update = analysed(device);
    bool cancelled = false;
    update->currentFile.addListener([&] {
        // Once "B" is shown, a coroutine awaits cancel() and then sets the flag the test waits
        // for.
        if (update->currentFile.value() == QStringLiteral("B"))
            toolkit::spawn([](std::shared_ptr<AirspaceUpdate> running, bool& done) -> QCoro::Task<> {
                co_await running->cancel();
                done = true;
            }(update, cancelled));
    });
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return cancelled; }));
    // b is copied whole despite the cancel; c is never requested and stays listed for a later run.
    EXPECT_EQ(folderOf(*device), (QStringList{"a_2021-01-01.cub", "b_2021-01-01.cub"}));
    EXPECT_EQ(fileAt(QDir(updater->airspacePath(*device)).filePath(QStringLiteral("b_2021-01-01.cub"))),
              served("b_2021-01-01.cub"));
    EXPECT_EQ(areasOf(update->airspaces.value()), QStringList{"c_2021-01-01.cub"});
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_TRUE(servers.state().log().of("cache", "/airspace/c_2021-01-01.cub").empty());
}

}  // namespace
