/*
 * Tests SoftwareUpdater against simulated maker servers. Refresh parses the version table into
 * `versions`; analyse attaches a SoftwareUpdate that holds the current and latest versions and
 * whether the installer is already complete. Update downloads the installer and copies it onto the
 * volume, reporting progress locally and percentages to the cloud. The tests refresh before they
 * analyse and analyse before they update, and they inject server faults to cover cancels,
 * failures, size limits, an updater released mid-download, overlapping analyses and a linked
 * update folder.
 */
#include "updater/updaters/software_updater.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bridge/native_exe_info.h"
#include "cloud/cloud.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"
#include "support/log_capture.h"
#include "support/progress_steps.h"
#include "support/pump.h"
#include "support/updater_fixture.h"
#include "time_scale.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/software_update.h"
#include "utils/network.h"
#include "utils/server_config.h"

using namespace quenmar;
using SimJson = nlohmann::ordered_json;  // the simulator's records
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

// Gives the exact bytes the simulator serves for a download path, so files written to a volume can
// be compared byte for byte.
QByteArray served(const sim::MakerContent& content, std::string_view path) {
    const std::string bytes = content.downloads.at(std::string(path)).bytesFor(path);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

class SoftwareUpdaterTest : public testing_support::UpdaterFixture {
protected:
    // The updater is registered so that manager.updatesInProgress reports on its runs.
    SoftwareUpdaterTest() { manager.registerUpdater(updater); }

    // A volume made by the simulator for model, identified as that model.
    std::shared_ptr<Device> volume(const std::string& model, std::optional<std::string> version = {},
                                   bool application = true) {
        // Passing a nullopt version together with application false makes a volume with no
        // executable on it.
        return madeVolume({.model = model, .version = std::move(version), .application = application});
    }
    std::shared_ptr<SoftwareUpdate> analysed(const std::shared_ptr<Device>& device,
                                             testing_support::PumpOptions options = {}) {
        // The result is null when the analysis attached nothing, or when what it attached is not a
        // SoftwareUpdate. Options let slow cases extend the pump timeout.
        await(updater->analyse(device), options);
        return std::dynamic_pointer_cast<SoftwareUpdate>(device->getUpdate(*updater));
    }
    QByteArray installer(std::string_view path) { return served(*servers.state().content(), path); }
    static QByteArray fileAt(const QString& path) {
        QFile file(path);
        // An unreadable or missing file gives an empty array, so a comparison fails instead of
        // throwing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every test shares this one updater; one test resets it to release it.
    std::shared_ptr<SoftwareUpdater> updater = std::make_shared<SoftwareUpdater>(std::make_shared<NativeExeInfo>());
};

TEST_F(SoftwareUpdaterTest, RefreshReadsTemplateAssignmentsOfCurrentVersions) {
    // Replaces the web server's reply for the version table with raw text.
    const auto table = [&](const std::string& text) {
        servers.state().setReply("web", std::string(sim::MakerPaths::versionTable), sim::Reply::text(text));
    };
    std::vector<SoftwareUpdater::Versions> seen;
    updater->onRefresh = [&](const SoftwareUpdater::Versions& versions) { seen.push_back(versions); };
    // The text mixes \r\n, \n and a lone \r as line ends. Only the two quoted current_version
    // lines are read, so the map holds tavri 8.04 and drovo 2.32.
    table(
        "<?php\r\n$current_version_tavri = \"8.04\";\r\n$current_version_drovo = \"2.32\";\n"
        "$latest_version_quadrel = \"9.9\";\r$current_version_quadrel = 1.24;\n");
    await(updater->refresh());
    // Without "current" or without quotes a line is not read.
    EXPECT_EQ(updater->versions,
              (SoftwareUpdater::Versions{{"current_version_tavri", 8.04}, {"current_version_drovo", 2.32}}));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updater for software refreshed")));

    // Entries are updated one by one: tavri changes to 8.05, while drovo keeps 2.32 because "two"
    // is not a number.
    table("$current_version_drovo = \"two\";\n$current_version_tavri = \"8.05\";\n");
    await(updater->refresh());
    EXPECT_EQ(updater->versions.at("current_version_drovo"), 2.32);  // kept: not a number
    EXPECT_EQ(updater->versions.at("current_version_tavri"), 8.05);
    // onRefresh fires once for each successful refresh, and it receives the map as it stands
    // afterwards.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), updater->versions);

    // A table that cannot be parsed makes refresh throw, and the version read earlier stays.
    table("current_version_tavri = \"8.06\"; $\n");  // "=" before "$"
    EXPECT_THROW(await(updater->refresh()), std::exception);
    EXPECT_EQ(updater->versions.at("current_version_tavri"), 8.05);
}

TEST_F(SoftwareUpdaterTest, AnalyseReadsTheInstalledVersionOfEachFamily) {
    await(updater->refresh());
    const struct {
        std::string model;
        std::optional<std::string> version;
        bool application;
        double current;
    } cases[] = {
        {"tavriB", "8.04.12", true, 8.04},    {"tavriB", "8.04", true, 8.04}, {"tavriB", "8", true, 8.0},
        {"tavriB", "8.04.12.3", true, 1.0},    // not a number once the last part is cut
        {"tavriB", std::nullopt, false, 1.0},  // no executable on the volume
        {"drovo", "2.30", true, 2.3},         {"quadrel", "1.20", true, 1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + " " + c.version.value_or("none"));
        const auto device = volume(c.model, c.version, c.application);
        const auto update = analysed(device);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->current.value(), c.current);
        // The latest version comes from the refreshed table, looked up by the device type's
        // versionKey.
        EXPECT_EQ(update->latest.value(), updater->versions.at(device->type.versionKey));
        EXPECT_FALSE(update->latestInstaller.value());
        EXPECT_FALSE(update->progress.value());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Found current version (8.04) and latest version (8.05) for Tavri B")));
    // At least one case logs a load failure.
    EXPECT_GE(log.indexOf(QStringLiteral("🔄 Failed loading ")), 0);
}

TEST_F(SoftwareUpdaterTest, ModelMissingFromTheTableGetsNoUpdate) {
    // With the model's entry gone, the analysis finds no latest version and attaches nothing.
    servers.state().updateContent([](sim::MakerContent& content) { content.versions.erase("current_version_drovo"); });
    await(updater->refresh());
    const auto device = volume("drovo");
    EXPECT_FALSE(analysed(device));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Error: missing latest version info for Drovo")));
}

TEST_F(SoftwareUpdaterTest, UpdateWritesTheInstallerAndReportsItsProgress) {
    servers.state().updateContent([](sim::MakerContent& content) {
        // 64 << 20 is 67,108,864 bytes. That is large enough to give many progress steps, which is
        // why the patient timeout is used below.
        content.downloads[std::string(sim::MakerPaths::tavriInstaller)].size = 64 << 20;
    });
    await(updater->refresh());
    const auto device = volume("tavriB");
    const auto update = analysed(device);
    std::vector<double> steps;
    // Only non-empty progress values are recorded; the final reset to empty is not.
    update->progress.addListener([&] {
        if (update->progress.value())
            steps.push_back(*update->progress.value());
    });
    // Awaiting update returns before the copy ends, so the test pumps until "Copying done" is
    // logged.
    await(updater->update(device));
    // 64 MiB pass through slowly on a loaded or sanitized build.
    const testing_support::PumpOptions patient{.timeout = std::chrono::seconds(120)};
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Copying done")); }, patient));

    const QByteArray expected = installer(sim::MakerPaths::tavriInstaller);
    EXPECT_TRUE(fileAt(QDir(device->rootPath).filePath(QStringLiteral("UpdateTavri.exe"))) == expected);
    EXPECT_TRUE(update->latestInstaller.value());
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updating software for Tavri B")));

    // Download up to 0.5, then one step per 2048-byte chunk from 0.5 on, below 1.0.
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_NE(std::find(steps.begin(), steps.end(), 0.5), steps.end());
    EXPECT_LT(steps.back(), 1.0);
    // This is a rounded-up division. For example, a 5000-byte file gives (5000 + 2047) / 2048 = 3
    // chunks, and so 2 steps above 0.5, because the first chunk's step is 0.5 itself.
    const auto chunks = (expected.size() + 2047) / 2048;
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](double step) { return step > 0.5; }), chunks - 1);

    // The cloud hears rising percentages without repeats, ending with the last step's.
    const auto lastValue = [&] {
        const auto sent = servers.state().statusReports();
        // Gives a null JSON value when nothing has been sent yet, so the comparison with 100 stays
        // false until reports arrive.
        return sent.empty() ? SimJson() : sent.back()["statusValue"];
    };
    ASSERT_TRUE(pumpUntil([&] { return lastValue() == 100; }, patient));
    std::vector<int> values;
    for (const auto& report : servers.state().statusReports()) {
        EXPECT_EQ(report["statusId"], "UPDATING_FIRMWARE");
        values.push_back(report["statusValue"].get<int>());
    }
    // greater_equal finds the first pair whose earlier value is not below the later one. Getting
    // end() back means the values rise strictly.
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end(), std::greater_equal<int>()), values.end());
    // Strictly rising whole percentages up to 100 can number at most 101.
    EXPECT_LE(values.size(), 101u);

    // The next analysis of the device finds the installer complete.
    EXPECT_TRUE(analysed(Device::create(device->type, device->rootPath, QStringLiteral("4711")), patient)
                    ->latestInstaller.value());
}

TEST_F(SoftwareUpdaterTest, QuadrelFirmwareGoesIntoTheUpdateFolder) {
    await(updater->refresh());
    const auto device = volume("quadrel");
    // The update folder does not exist before the update; the update creates it.
    const QString folder = QDir(device->rootPath).filePath(QStringLiteral("update"));
    ASSERT_FALSE(QDir(folder).exists());
    analysed(device);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Copying done")); }));
    EXPECT_EQ(fileAt(QDir(folder).filePath(QStringLiteral("QuadrelRig.upg"))),
              installer(sim::MakerPaths::quadrelFirmware));
}

TEST_F(SoftwareUpdaterTest, CancelDuringTheDownloadWritesNothing) {
    await(updater->refresh());
    // A slow body keeps the download running long enough for the cancel to arrive in the middle of
    // it.
    servers.state().faults().set("download", std::string(sim::MakerPaths::tavriInstaller), sim::Fault::slowBody());
    const auto device = volume("tavriB");
    const auto update = analysed(device);
    update->progress.addListener([&] {
        // The listener cannot await, so the cancel is spawned. It fires on the first value above
        // zero, during the download's half of the progress.
        if (update->progress.value() > 0.0)  // bytes came
            toolkit::spawn(update->cancel());
    });
    await(updater->update(device));
    // The cleared download pointer marks the cancel as finished, and only then are the results
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return update->download == nullptr; }));
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(QFile::exists(QDir(device->rootPath).filePath(QStringLiteral("UpdateTavri.exe"))));
    EXPECT_FALSE(manager.updatesInProgress(*device));
}

// The download goes on to its end after its updater is gone: its handlers touch nothing of it.
TEST_F(SoftwareUpdaterTest, UpdaterGoneDuringTheDownloadIsLeftAlone) {
    await(updater->refresh());
    const std::string installer(sim::MakerPaths::tavriInstaller);
    // The transfer stalls after 4096 bytes, which gives some progress but no end.
    servers.state().faults().set("download", installer, sim::Fault::holdAfter(4096));
    const auto device = volume("tavriB");
    const auto update = analysed(device);
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return update->progress.value() > 0.0; }));
    // Both the manager's reference and the test's reference are dropped, so nothing shown here
    // keeps the updater alive.
    manager.updaters.clear();
    updater.reset();
    const auto reached = update->progress.value();
    // The network manager reports the transfer's end in the same call as its own handlers.
    bool downloaded = false;
    // Connecting with this context drops the connection when the test ends, so the lambda never
    // outlives the locals it captures.
    const QObject context;
    QObject::connect(&network(), &QNetworkAccessManager::finished, &context, [&](QNetworkReply* reply) {
        // Only the installer's reply counts; other requests that finish do not.
        downloaded = downloaded || reply->url().path().toStdString() == installer;
    });
    servers.state().releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return downloaded; }));
    // The progress still stands where it was when the updater went, so nothing touched the update
    // after the download ended.
    EXPECT_EQ(update->progress.value(), reached);
    EXPECT_FALSE(QFile::exists(QDir(device->rootPath).filePath(QStringLiteral("UpdateTavri.exe"))));
}

TEST_F(SoftwareUpdaterTest, CancelDuringTheCopyEndsCancelled) {
    await(updater->refresh());
    const auto device = volume("tavriB");
    const auto update = analysed(device);
    update->progress.addListener([&] {
        // Progress above 0.5 means the download has finished and the copy is under way.
        if (update->progress.value() > 0.5)
            toolkit::spawn(update->cancel());
    });
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Copying cancelled")); }));
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(update->latestInstaller.value());
    // The copy is not put in place: no installer, whole or partial, lies on the volume.
    EXPECT_FALSE(QFile::exists(QDir(device->rootPath).filePath(QStringLiteral("UpdateTavri.exe"))));
}

TEST_F(SoftwareUpdaterTest, FailedDownloadWritesNothing) {
    await(updater->refresh());
    const struct {
        sim::Fault fault;
        QString line;
        QString ending;
    } cases[] = {
        {sim::Fault::status(404), QStringLiteral("🔄 Error downloading (HTTP status 404)"), QStringLiteral(")")},
        {sim::Fault::dropMidBody(), QStringLiteral("🔄 Error downloading ("), QStringLiteral(")")},
        // Whole answers of half the length the analysis was announced: with a length
        // of their own, and chunked without one.
        {sim::Fault::shortBody(), QStringLiteral("🔄 Error downloading ("),
         QStringLiteral(": the answer brought 20000 of the 40000 bytes announced)")},
        {sim::Fault::shortChunked(), QStringLiteral("🔄 Error downloading ("),
         QStringLiteral(": the answer brought 20000 of the 40000 bytes announced)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Faults are cleared before the analysis so that only the download of this case meets the
        // fault. The fault is set after the analysis.
        servers.state().faults().clearAll();
        const auto device = volume("tavriB");
        const auto update = analysed(device);
        servers.state().faults().set("download", std::string(sim::MakerPaths::tavriInstaller), c.fault);
        // Clearing the log lets indexOf find this case's line and not a line left over from an
        // earlier case.
        log.lines.clear();
        await(updater->update(device));
        ASSERT_TRUE(pumpUntil([&] { return log.indexOf(c.line) >= 0; }));
        EXPECT_TRUE(log.lines[log.indexOf(c.line)].endsWith(c.ending)) << log.lines.join(u'\n').toStdString();
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(update->latestInstaller.value());
        EXPECT_FALSE(manager.updatesInProgress(*device));
        EXPECT_FALSE(QFile::exists(QDir(device->rootPath).filePath(QStringLiteral("UpdateTavri.exe"))));
    }
}

// The installer (40000 bytes) is held to the file cap and to its declared length as it
// arrives; a body without a length proceeds.
TEST_F(SoftwareUpdaterTest, InstallerIsHeldToItsLimitsAsItArrives) {
    using namespace std::chrono_literals;
    await(updater->refresh());
    // Only the file limits are replaced, with a scaled 10 seconds, no second value, and the given
    // byte cap. All other limits stay built in.
    const auto limits = [](qint64 cap) {
        auto all = builtInTransferLimits();
        all.file = {test_time::scaled(10s), std::nullopt, cap};
        return all;
    };
    const struct {
        const char* name;
        std::optional<sim::Fault> fault;
        qint64 cap;
        const char* line;  // the end of the download; none when the request itself fails
        bool written;
    } cases[] = {
        {"declares more than the cap", std::nullopt, 4096, nullptr, false},
        {"brings more than the cap", sim::Fault::noContentLength(), 4096, "🔄 Error downloading (", false},
        {"brings more than it declares", sim::Fault::overlong(), 1 << 20, "🔄 Error downloading (", false},
        {"declares no length", sim::Fault::noContentLength(), 1 << 20, "🔄 Copying done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers.state().faults().clearAll();
        const auto device = volume("tavriB");
        const auto update = analysed(device);
        // The steps are recorded from before the update starts, so they cover the whole run.
        const testing_support::ProgressSteps steps(update->progress);
        if (c.fault)
            servers.state().faults().set("download", std::string(sim::MakerPaths::tavriInstaller), *c.fault);
        setDefaultTransferLimits(limits(c.cap));
        log.lines.clear();
        if (c.line) {
            await(updater->update(device));
            ASSERT_TRUE(pumpUntil([&] { return log.indexOf(QString::fromUtf8(c.line)) >= 0; }));
        } else {
            EXPECT_THROW(await(updater->update(device)), TransferError);
        }
        // The built-in limits are restored after each case, so the next case's analysis runs under
        // them.
        setDefaultTransferLimits(builtInTransferLimits());
        EXPECT_EQ(QFile::exists(QDir(device->rootPath).filePath(QStringLiteral("UpdateTavri.exe"))), c.written);
        EXPECT_FALSE(update->progress.value());
        // The download never shows past its half on a false length; one without a length
        // shows its share of the length announced to the analysis.
        if (c.written)
            EXPECT_TRUE(std::is_sorted(steps.values.begin(), steps.values.end()));
        else
            EXPECT_TRUE(std::all_of(steps.values.begin(), steps.values.end(), [](double step) { return step <= 0.5; }));
    }
}

TEST_F(SoftwareUpdaterTest, OnlyAWholeTableRefreshesTheVersions) {
    await(updater->refresh());
    const SoftwareUpdater::Versions good = updater->versions;
    int refreshed = 0;
    updater->onRefresh = [&](const SoftwareUpdater::Versions&) { ++refreshed; };
    servers.state().updateContent(
        [](sim::MakerContent& content) { content.versions["current_version_tavri"] = "9.99"; });
    // Both an error status and a body cut short must leave versions and onRefresh untouched.
    for (const sim::Fault& fault : {sim::Fault::status(500), sim::Fault::dropMidBody()}) {
        servers.state().faults().set("web", std::string(sim::MakerPaths::versionTable), fault);
        EXPECT_THROW(await(updater->refresh()), TransferError);
        EXPECT_EQ(updater->versions, good);
    }
    EXPECT_EQ(refreshed, 0);
}

TEST_F(SoftwareUpdaterTest, AnErrorAnswerToTheInstallerCheckFailsTheAnalysis) {
    await(updater->refresh());
    const auto device = volume("tavriB");
    servers.state().faults().set("download", std::string(sim::MakerPaths::tavriInstaller), sim::Fault::status(500));
    // The analysis throws, and it leaves no update attached to the device.
    EXPECT_THROW(analysed(device), TransferError);
    EXPECT_FALSE(device->getUpdate(*updater));
}

// Identification passes analyse a device side by side: the analysis that ends last
// keeps the update that another attached meanwhile, which its row may be running.
TEST_F(SoftwareUpdaterTest, AnAnalysisThatEndsLastKeepsTheUpdateAttachedMeanwhile) {
    await(updater->refresh());
    const auto device = volume("tavriB");
    const std::string installerPath(sim::MakerPaths::tavriInstaller);
    const auto logged = servers.state().log().of("download").size();
    // Only the first request for the installer stalls, so the second analysis gets through.
    servers.state().faults().set("download", installerPath, sim::Fault::stall().once());
    // The held analysis has started; it is awaited only after the other analysis has attached its
    // update.
    auto held = updater->analyse(device);
    // Waiting for the logged request makes sure the held analysis is already blocked on the stall.
    ASSERT_TRUE(pumpUntil([&] { return servers.state().log().of("download").size() > logged; }));
    const auto attached = analysed(device);
    ASSERT_TRUE(attached);
    servers.state().releaseStalls();
    await(std::move(held));
    // The stalled analysis ends last and does not replace the update that was attached in the
    // meantime.
    EXPECT_EQ(device->getUpdate(*updater), attached);
}

TEST_F(SoftwareUpdaterTest, AnUpdateFolderLinkedOutOfTheVolumeIsNeitherReadNorWritten) {
    await(updater->refresh());
    QTemporaryDir outside;
    const QString outsideInstaller = QDir(outside.path()).filePath(QStringLiteral("QuadrelRig.upg"));
    QFile complete(outsideInstaller);
    ASSERT_TRUE(complete.open(QIODevice::WriteOnly));
    // A complete firmware file is placed outside the volume, where the link will point.
    complete.write(installer(sim::MakerPaths::quadrelFirmware));
    complete.close();
    const auto device = volume("quadrel");
    // The volume's update folder is a link to the outside directory.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(device->rootPath).filePath(QStringLiteral("update"))));

    const auto update = analysed(device);
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->latestInstaller.value());  // the complete file outside is not taken for the installer
    // The outside file is removed, so any write through the link would show in the listing below.
    complete.remove();
    log.lines.clear();
    await(updater->update(device));
    ASSERT_TRUE(pumpUntil([&] { return log.indexOf(QStringLiteral("🔄 Refused update/QuadrelRig.upg")) >= 0; }));
    // Hidden entries are listed too, so even a hidden partial file would make this fail.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
