#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "runner_on_display.h"
#include "sim/device_identity.h"
#include "sim/fault.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"

namespace {

using namespace std::chrono_literals;
using quenmar::sim::MakerPaths;

// The whole program through its window, as a user goes through it: controls pressed
// by their accessible names, the simulator for every server, volumes as folders.
// Unlike the other tests on a display it never skips: a machine that cannot run it
// fails it. Each step saves a screenshot (test-output/Tour/), which
// scripts/screenshots copies into docs/screenshots/.
class Tour : public e2e::RunnerOnDisplay {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xwininfo", "dbus-daemon", "dbus-send", "import", "curl"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                << program << " is not installed: run scripts/setup-deps";
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
            << "at-spi2-core is not installed: run scripts/setup-deps";
        ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"), QStringLiteral("import pyatspi")}),
                  0)
            << "python3-pyatspi is not installed: run scripts/setup-deps";
        RunnerOnDisplay::SetUp();
        ASSERT_FALSE(IsSkipped());
        installBrowser();
    }

    void TearDown() override {
        RunnerOnDisplay::TearDown();
        if (!path_.isNull())
            qputenv("PATH", path_);
    }

    // An xdg-open of the tour's own, first on the PATH the runner inherits: it records
    // each address the program opens and, as a browser would, fetches a pairing page.
    void installBrowser() {
        const QDir home(home_.path());
        QDir().mkpath(home.filePath(QStringLiteral("bin")));
        QFile script(home.filePath(QStringLiteral("bin/xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QString certificate = QString::fromStdString(simulator().caCertificateFile().string());
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$1\" >>'%1'\n"
                                    "case \"$1\" in\n"
                                    "  */pair/*) curl -sf --cacert '%2' -o /dev/null \"$1\" ;;\n"
                                    "esac\n")
                         .arg(opened(), certificate)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", home.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + path_);
    }

    QString opened() const { return QDir(home_.path()).filePath(QStringLiteral("opened.txt")); }

    QByteArray served(std::string_view path) {
        const std::string name(path);
        return QByteArray::fromStdString(simulator().state().content()->downloads.at(name).bytesFor(name));
    }

    // The simulator sends the first 128 KiB of the installer (a sixteenth of it), then
    // holds the rest until released: the window shows the download for as long as the
    // tour needs it.
    void holdInstaller() {
        simulator().state().faults().set("download", std::string(MakerPaths::tavriInstaller),
                                         quenmar::sim::Fault::holdAfter(128 << 10));
    }
    void releaseInstaller() {
        simulator().state().faults().clearAll();
        simulator().state().releaseStalls();
    }

    // Every file under folder of reference lies byte for byte the same in volume.
    static void expectHolds(const QString& volume, const QString& reference, const QString& folder) {
        QDirIterator files(QDir(reference).filePath(folder), QDir::Files, QDirIterator::Subdirectories);
        int compared = 0;
        while (files.hasNext()) {
            const QString file = QDir(reference).relativeFilePath(files.next());
            EXPECT_EQ(e2e::fileBytes(QDir(volume).filePath(file)), e2e::fileBytes(QDir(reference).filePath(file)))
                << file.toStdString();
            ++compared;
        }
        EXPECT_GT(compared, 0) << folder.toStdString();
    }

    bool fromMenu(const QString& entry) { return openMenu() && press(entry); }

    // Whether the simulator's server answered a request for path with a 2xx status.
    bool answered(const std::string& server, const std::string& path, const std::string& method) {
        for (const auto& request : simulator().state().log().of(server, path)) {
            if (request.method == method && request.status >= 200 && request.status < 300)
                return true;
        }
        return false;
    }

    // The crash lines the log holds from position from up to position to (-1: its end).
    QStringList crashLines(qsizetype from, qsizetype to = -1) const {
        return logText().mid(from, to < 0 ? -1 : to - from).split(QLatin1Char('\n')).filter(QStringLiteral("💥"));
    }

    // Those of lines that name none of the volume roots. The updaters send a failure on a
    // volume that left (an analysis or a write under way) to the crash handler.
    static QStringList notOn(QStringList lines, const QStringList& roots) {
        lines.removeIf([&](const QString& line) {
            return std::ranges::any_of(
                roots, [&](const QString& root) { return line.contains(root + u'/') || line.endsWith(root); });
        });
        return lines;
    }

    bool showsEither(const QString& path, const QString& other) {
        return waitFor([&] { return isShowing(path) || isShowing(other); }, 60s);
    }

    QByteArray path_;
};

TEST_F(Tour, ThroughEveryPage) {
    const std::string installer(MakerPaths::tavriInstaller);
    simulator().state().updateContent(
        [&](quenmar::sim::MakerContent& content) { content.downloads[installer].size = 2 << 20; });
    // The account's Tavri B has the first map chosen on the cloud's website, a map big
    // enough that a restart of the servers lands in the middle of its download.
    const std::string key = quenmar::sim::DeviceIdentity::keyFor("tavriB", 123);
    std::string map;
    simulator().state().cloud().update([&](quenmar::sim::CloudContent& content) {
        content.maps.front().file.size = 4 << 20;
        map = content.maps.front().key;
        auto device = quenmar::sim::CloudDevice::unpaired(key);
        device.selectedMaps = {map};
        content.devices.push_back(std::move(device));
    });
    ASSERT_NO_FATAL_FAILURE(startAccessibility());
    ASSERT_NO_FATAL_FAILURE(startRunner());

    // A Tavri B with older software, old airports and airspace and three flights, unpaired.
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    tavri.version = "8.04";
    tavri.airports = quenmar::sim::VolumeOptions::Airports::Old;
    tavri.airspaces = quenmar::sim::VolumeOptions::Airspaces::Old;
    tavri.flights = 3;
    const QString volume = plug(tavri);
    // Each row shows once its updater has looked at the device: the cloud's after a sign-in attempt.
    for (const char* shown : {"Tavri B", "software serial: 123", "Firmware/version 8.05 available", "Airspace/UPDATE",
                              "Airports/UPDATE", "PAIR YOUR DEVICE"}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(waitFor([&] { return isShowing(QString::fromLatin1(shown)); }));
    }
    saveScreenshot(QStringLiteral("main-page"));

    // The software update: the download shows, then the installer lies on the volume
    // as the server sent it. A sixteenth of the download is 3 % of the whole update.
    holdInstaller();
    ASSERT_TRUE(press(QStringLiteral("Firmware/UPDATE")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware/3 %")); }));
    EXPECT_TRUE(isShowing(QStringLiteral("Firmware/CANCEL")));
    saveScreenshot(QStringLiteral("update"));
    releaseInstaller();
    ASSERT_TRUE(showsEither(QStringLiteral("Firmware/up-to-date - please reboot your device"),
                            QStringLiteral("Firmware/up-to-date")));
    EXPECT_EQ(e2e::fileBytes(QDir(volume).filePath(QStringLiteral("UpdateTavri.exe"))), served(installer));
    EXPECT_TRUE(answered("download", installer, "GET"));

    // The airspace and airport rows: afterwards the volume holds what a volume made
    // with the published airspace files and airport archive holds.
    for (const char* row : {"Airspace", "Airports"}) {
        SCOPED_TRACE(row);
        const QString name = QString::fromLatin1(row);
        ASSERT_TRUE(press(name + QStringLiteral("/UPDATE")));
        EXPECT_TRUE(waitFor([&] { return isShowing(name + QStringLiteral("/up-to-date")); }, 60s));
    }
    quenmar::sim::VolumeOptions current = tavri;
    current.airports = quenmar::sim::VolumeOptions::Airports::Current;
    current.airspaces = quenmar::sim::VolumeOptions::Airspaces::Current;
    const QString reference = QDir(home_.path()).filePath(QStringLiteral("reference"));
    quenmar::sim::VolumeMaker(*simulator().state().content()).make(current, reference.toStdString());
    expectHolds(volume, reference, QStringLiteral("Airfields and Airspace"));
    EXPECT_TRUE(answered("cache", std::string(MakerPaths::airportArchive), "GET"));

    // Pairing: the program opens the pairing page, the browser fetches it, the
    // service pairs the device and the panel turns to the account.
    ASSERT_TRUE(press(QStringLiteral("PAIR YOUR DEVICE")));
    ASSERT_TRUE(waitFor([&] { return e2e::fileBytes(opened()).contains("/pair/"); }, 60s))
        << e2e::fileBytes(opened()).toStdString();
    const QStringList pages =
        QString::fromUtf8(e2e::fileBytes(opened())).split(QLatin1Char('\n')).filter(QStringLiteral("/pair/"));
    ASSERT_EQ(pages.size(), 1);
    // The simulator pairs the device while it answers, and records the request after.
    ASSERT_TRUE(waitFor([&] { return answered("frontend", QUrl(pages.front()).path().toStdString(), "GET"); }));
    const auto cloud = simulator().state().cloud().content();
    ASSERT_TRUE(cloud->device(key) && cloud->device(key)->account.has_value());
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("SETTINGS")); }, 60s));
    EXPECT_FALSE(isShowing(QStringLiteral("PAIR YOUR DEVICE")));
    // The account's rows, each with what it offers (three flights at least).
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Flights/UPDATE")); }, 60s));
    saveScreenshot(QStringLiteral("cloud-panel"));

    // The servers stop in the middle of the map download and start again: the failed
    // run leaves the map to download, and the next run resumes one piece (the
    // downloader's 8192 bytes) before the end of what the volume holds under the
    // map's hidden staged name; the map takes its own name only once whole.
    const std::string mapPath = "/v1/maps/" + map + ".tdb";
    const QString mapFile =
        QDir(volume).filePath(QStringLiteral("Kivara Maps/%1.tdb").arg(QString::fromStdString(map)));
    const QString stagedFile =
        QDir(volume).filePath(QStringLiteral("Kivara Maps/.%1.tdb.part~").arg(QString::fromStdString(map)));
    simulator().state().faults().set("maps", mapPath, quenmar::sim::Fault::holdAfter(256 << 10));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Kivara maps/UPDATE")); }, 60s));
    ASSERT_TRUE(press(QStringLiteral("Kivara maps/UPDATE")));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(stagedFile).size() >= (256 << 10); }, 60s));
    EXPECT_FALSE(QFileInfo::exists(mapFile));
    saveScreenshot(QStringLiteral("map-download"));
    ASSERT_TRUE(restartSimulator([&] { return isShowing(QStringLiteral("Kivara maps/UPDATE")); }));
    // Device status reports sent while the servers were down fail, each one line of
    // the log; nothing crashes.
    const qsizetype up = logText().size();
    EXPECT_TRUE(crashLines(0, up).isEmpty()) << logText().toStdString();
    const qint64 held = QFileInfo(stagedFile).size();
    const std::string remoteMap = simulator().state().cloud().content()->maps.front().file.bytesFor(mapPath);
    ASSERT_LT(held, static_cast<qint64>(remoteMap.size()));
    ASSERT_TRUE(press(QStringLiteral("Kivara maps/UPDATE")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Kivara maps/up-to-date")); }, 60s));
    EXPECT_EQ(e2e::fileBytes(mapFile), QByteArray::fromStdString(remoteMap));
    EXPECT_FALSE(QFileInfo::exists(stagedFile));
    std::vector<std::string> ranges;
    for (const auto& request : simulator().state().log().of("maps", mapPath)) {
        if (request.method == "GET")
            ranges.push_back(request.header("Range"));
    }
    ASSERT_FALSE(ranges.empty());
    EXPECT_TRUE(ranges.back().starts_with("bytes=" + std::to_string(held - 8192) + "-")) << ranges.back();

    // Every cloud row that offers something: its button, until the row is up to date.
    for (const char* row : {"Flights", "Waypoints", "Weather", "NOTAM"}) {
        SCOPED_TRACE(row);
        const QString name = QString::fromLatin1(row);
        ASSERT_TRUE(waitFor(
            [&] {
                return isShowing(name + QStringLiteral("/UPDATE")) || isShowing(name + QStringLiteral("/up-to-date"));
            },
            60s));
        if (isShowing(name + QStringLiteral("/UPDATE"))) {
            ASSERT_TRUE(press(name + QStringLiteral("/UPDATE")));
        }
        EXPECT_TRUE(waitFor([&] { return isShowing(name + QStringLiteral("/up-to-date")); }, 60s));
    }
    // The three flights reached the account as they lie on the volume, and the
    // account's collections were fetched.
    const auto uploads = simulator().state().cloud().uploads();
    EXPECT_EQ(uploads.size(), 3U);
    for (const auto& upload : uploads) {
        const QString flight =
            QDir(volume).filePath(QStringLiteral("Flights/") + QString::fromStdString(upload.filename));
        EXPECT_EQ(e2e::fileBytes(flight), QByteArray::fromStdString(upload.bytes)) << upload.filename;
    }
    EXPECT_FALSE(simulator().state().log().of("assets").empty());
    saveScreenshot(QStringLiteral("cloud-done"));

    // Eject: the volume moves aside and the device leaves the page.
    EXPECT_TRUE(crashLines(up).isEmpty()) << logText().toStdString();
    const qsizetype ejected = logText().size();
    ASSERT_TRUE(press(QStringLiteral("EJECT")));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(volume); }));
    EXPECT_TRUE(
        QFileInfo::exists(QDir(volumes()).filePath(QStringLiteral(".ejected/") + QFileInfo(volume).fileName())));
    EXPECT_TRUE(waitFor([&] { return !isShowing(QStringLiteral("software serial: 123")); }));
    saveScreenshot(QStringLiteral("ejected"));

    // Restore a Tavri D onto an empty volume through the wizard.
    const QString empty = QDir(volumes()).filePath(QStringLiteral("EMPTY"));
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(fromMenu(QStringLiteral("Restore software")));
    ASSERT_TRUE(press(QStringLiteral("Continue")));
    ASSERT_TRUE(press(QStringLiteral("Gliding")));
    ASSERT_TRUE(press(QStringLiteral("Continue")));
    ASSERT_TRUE(choose(QStringLiteral("Select device model"), QStringLiteral("Tavri D")));
    ASSERT_TRUE(press(QStringLiteral("Continue")));
    ASSERT_TRUE(choose(QStringLiteral("Select device volume"), empty));
    saveScreenshot(QStringLiteral("restore"));
    ASSERT_TRUE(press(QStringLiteral("Continue")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware copied to the device")); }, 60s));
    saveScreenshot(QStringLiteral("restored"));
    EXPECT_EQ(e2e::fileBytes(QDir(empty).filePath(QStringLiteral("UpdateTavri.exe"))),
              served(MakerPaths::tavriInstaller));
    EXPECT_EQ(e2e::fileBytes(QDir(empty).filePath(QStringLiteral("UpdateShell.exe"))),
              served(MakerPaths::tavriShellInstaller));
    EXPECT_TRUE(QFileInfo(QDir(empty).filePath(QStringLiteral("TAVRI.nav"))).size() > 0);
    EXPECT_TRUE(answered("download", std::string(MakerPaths::tavriShellInstaller), "GET"));
    // OK looks at the volumes again: the restored volume is a Tavri D now.
    ASSERT_TRUE(press(QStringLiteral("OK")));
    EXPECT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Tavri D")); }));

    // A support mail: the simulator's SMTP server keeps it with the log attached.
    ASSERT_TRUE(fromMenu(QStringLiteral("Contact support")));
    ASSERT_TRUE(type(QStringLiteral("E-Mail"), QStringLiteral("ada.glider@example.com")));
    ASSERT_TRUE(type(QStringLiteral("Describe your problem"), QStringLiteral("The tour asks for help.")));
    saveScreenshot(QStringLiteral("support"));
    ASSERT_TRUE(press(QStringLiteral("SEND")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("E-mail sent")); }, 60s));
    const auto mails = simulator().state().mail().messages();
    ASSERT_EQ(mails.size(), 1U);
    const auto message = mails.front().message();
    EXPECT_NE(message.text()->body.find("The tour asks for help."), std::string::npos) << mails.front().data;
    ASSERT_NE(message.attachment("main.log"), nullptr);
    EXPECT_NE(message.attachment("main.log")->body.find("App started"), std::string::npos);
    ASSERT_TRUE(press(QStringLiteral("OK")));

    // Settings: the auto-update switch, stored at once.
    const QString settings = QDir(applicationData()).filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(fromMenu(QStringLiteral("Settings")));
    ASSERT_TRUE(press(QStringLiteral("Automatically update")));
    EXPECT_TRUE(waitFor([&] { return e2e::fileBytes(settings).contains("\"auto_update\":false"); }))
        << e2e::fileBytes(settings).toStdString();
    saveScreenshot(QStringLiteral("settings"));

    // A volume moved away during the software download: the device leaves the page,
    // the failed write after the download is at most one crash line, and the volume
    // plugged in again is identified.
    holdInstaller();
    tavri.serial = 125;
    const QString moved = plug(tavri);
    const qsizetype logBefore = logText().size();
    ASSERT_TRUE(fromMenu(QStringLiteral("Tavri B (125)")));
    ASSERT_TRUE(press(QStringLiteral("Firmware/UPDATE")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware/CANCEL")); }));
    const QString away = QDir(home_.path()).filePath(QStringLiteral("unplugged"));
    ASSERT_TRUE(QDir().rename(moved, away));
    releaseInstaller();
    EXPECT_TRUE(waitFor([&] { return !isShowing(QStringLiteral("software serial: 125")); }));
    ASSERT_TRUE(QDir().rename(away, moved));
    ASSERT_TRUE(waitFor([&] {
        return logText().mid(logBefore).count(QStringLiteral("identified as Tavri B with serial 125")) == 2;
    })) << logText().mid(logBefore).toStdString();
    ASSERT_TRUE(fromMenu(QStringLiteral("Tavri B (125)")));
    EXPECT_TRUE(waitFor([&] { return isShowing(QStringLiteral("software serial: 125")); }));
    const QStringList crashes = logText().mid(logBefore).split(QLatin1Char('\n')).filter(QStringLiteral("💥"));
    EXPECT_LE(crashes.filter(moved).size(), 1) << crashes.join(QLatin1Char('\n')).toStdString();
    // Since the eject, crash lines only for the volumes that left.
    const QStringList unexpected = notOn(crashLines(ejected), {volume, moved});
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();

    // Quit from the menu during a download: the process ends at once with code 0. The
    // keyboard presses here: keypad Enter on UPDATE, Return on the menu entry.
    holdInstaller();
    tavri.serial = 124;
    tavri.version = "8.04";
    plug(tavri);
    ASSERT_TRUE(fromMenu(QStringLiteral("Tavri B (124)")));
    ASSERT_TRUE(pressKey(QStringLiteral("Firmware/UPDATE"), QStringLiteral("KP_Enter")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware/CANCEL")); }));
    saveScreenshot(QStringLiteral("keyboard"));
    ASSERT_TRUE(openMenu());
    pressKey(QStringLiteral("Quit Updater"), QStringLiteral("Return"));  // the program may end before it answers
    ASSERT_TRUE(runnerEnded());
    EXPECT_EQ(runner_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner_.exitCode(), 0);
}

}  // namespace
