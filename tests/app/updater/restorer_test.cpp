/*
 * Checks Restorer, which rebuilds a device volume for a chosen DeviceType. It writes the model's
 * files and a TAVRI.nav, then downloads two installers from the simulated download server. The
 * restore helper runs one restore to its end, waits for any downloads it spawned to settle, and
 * returns what the done, error and progress callbacks saw. Tests compare the files on the volume
 * with what the server serves, and also check the server's request log and the DeviceManager's
 * view of the volume. Failures are forced through server faults, edits to served content, an
 * unreachable address and entries planted on the volume.
 */
#include "updater/restorer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/native_tavri_info.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"
#include "support/held_flushes.h"
#include "support/loop_watch.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "toolkit/error_zone.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"

using namespace quenmar;
using namespace std::chrono_literals;
using testing_support::await;
namespace sim = quenmar::sim;

namespace {

// Server paths of the two installers, used both to read what is served and to filter the request
// log.
const std::string kApplication(sim::MakerPaths::tavriInstaller);
const std::string kShell(sim::MakerPaths::tavriShellInstaller);

QByteArray fileAt(const QString& path) {
    QFile file(path);
    // A missing file reads as "<missing>", so it cannot compare equal to an empty download.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// How one restore ended; shared, since its callbacks may outlive a failed wait.
struct Outcome {
    // Counts rather than flags, so a second call of either callback shows up.
    int done = 0;
    int errors = 0;
    // Each progress fraction in the order it was reported.
    std::vector<double> fractions;
};

class RestorerTest : public ::testing::Test {
protected:
    RestorerTest() {
        // The same tavriInfo serves the detector and is reused by a test to read a written
        // TAVRI.nav.
        manager.tavriInfo = tavriInfo;
        manager.detectors = {std::make_shared<TavriDetector>(tavriInfo)};
    }

    QString emptyVolume(const QString& name) {
        const QString root = volumes.filePath(name);
        QDir().mkpath(root);
        return root;
    }
    QByteArray served(const std::string& path) {
        // at() throws if path is not among the served downloads.
        const std::string bytes = servers.state().content()->downloads.at(path).bytesFor(path);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    // The downloads of path asked for: its GET requests.
    std::size_t requestsOf(const std::string& path) {
        // Counting GETs only leaves out the HEAD each installer is first asked with.
        const auto requests = servers.state().log().of("download", path);
        return std::size_t(std::count_if(requests.begin(), requests.end(),
                                         [](const auto& request) { return request.method == "GET"; }));
    }

    Outcome restore(const Restorer& restorer, const QString& root, const DeviceType& type, bool withProgress = true) {
        auto outcome = std::make_shared<Outcome>();
        Restorer::ProgressCallback progress;
        // With withProgress false the callback stays empty, so the restore runs with no progress
        // reporting.
        if (withProgress)
            progress = [outcome](double fraction) { outcome->fractions.push_back(fraction); };
        // Declared before the restore starts, so it covers the tasks the restore spawns.
        const testing_support::SpawnedTasks downloads;
        await(restorer.restore(
            root, manager, type, [outcome] { ++outcome->done; }, [outcome] { ++outcome->errors; }, progress));
        // The downloads go on in a task of their own; once it has ended, nothing more is reported.
        EXPECT_TRUE(downloads.settle({.timeout = 30s}));
        // Returns a copy; the shared Outcome stays alive in any callback still held.
        return *outcome;
    }
    Outcome restore(const QString& root, const DeviceType& type, bool withProgress = true) {
        return restore(Restorer::fromDownloadServer(), root, type, withProgress);
    }

    // Each installer on the volume is the server's whole file or is not there, and no
    // temporary file is left beside them.
    void expectNoPartialInstaller(const QString& root) {
        for (const auto& [name, path] :
             {std::pair{"UpdateTavri.exe", kApplication}, std::pair{"UpdateShell.exe", kShell}}) {
            // Checked only when present: after a failure an installer may be missing, but never
            // partly written.
            const QFileInfo file(QDir(root).filePath(QString::fromLatin1(name)));
            if (file.isFile()) {
                EXPECT_EQ(fileAt(file.filePath()), served(path)) << name;
            }
        }
        // Any hidden file ending in a tilde counts as a leftover temporary and fails the check.
        EXPECT_EQ(QDir(root).entryList(QStringList{QStringLiteral(".*~")}, QDir::Files | QDir::Hidden), QStringList());
    }

    testing_support::SimulatedServers servers;
    QTemporaryDir volumes;
    std::shared_ptr<NativeTavriInfo> tavriInfo = std::make_shared<NativeTavriInfo>();
    DeviceManager manager;
};

TEST_F(RestorerTest, RestoresTheModelsFilesAndBothInstallersOntoAnEmptyVolume) {
    const QString root = emptyVolume(QStringLiteral("NO NAME"));
    const Outcome outcome = restore(root, DeviceType::tavriD);
    EXPECT_EQ(outcome.done, 1);
    EXPECT_EQ(outcome.errors, 0);

    // The model's files come from a bundled asset for tavriD.
    EXPECT_EQ(fileAt(root + "/2577/mKivara.exe"), fileAt(QStringLiteral(QUENMAR_SOURCE_DIR "/assets/mock_tavriD.bin")));
    NativeTavriInfo written;
    ASSERT_TRUE(written.load(root + "/TAVRI.nav"));
    // 4 is the type written for tavriD (3 for tavriC in the next test), and the serial is reset to
    // 0.
    EXPECT_EQ(written.type(), 4);
    EXPECT_EQ(written.serial(), 0);
    EXPECT_EQ(fileAt(root + "/UpdateTavri.exe"), served(kApplication));
    EXPECT_EQ(fileAt(root + "/UpdateShell.exe"), served(kShell));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"2577", "TAVRI.nav", "UpdateShell.exe", "UpdateTavri.exe"}));
    // Each installer's length is asked for before it is fetched.
    std::vector<std::pair<std::string, std::string>> requests;
    for (const auto& request : servers.state().log().of("download"))
        requests.emplace_back(request.method, request.path);
    // One HEAD then one GET per installer, the application's before the shell's.
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{
                            {"HEAD", kApplication}, {"GET", kApplication}, {"HEAD", kShell}, {"GET", kShell}}));

    // The fractions rise through the first half, then through the second, up to 1.
    ASSERT_GE(outcome.fractions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(outcome.fractions.begin(), outcome.fractions.end()));
    // The first fraction lies in (0, 0.5]: the first installer covers the first half.
    EXPECT_LE(outcome.fractions.front(), 0.5);
    EXPECT_GT(outcome.fractions.front(), 0.0);
    EXPECT_EQ(outcome.fractions.back(), 1.0);
    // Exactly 0.5 is reported, at the end of the first installer.
    EXPECT_TRUE(std::find(outcome.fractions.begin(), outcome.fractions.end(), 0.5) != outcome.fractions.end());

    // Rescanning the volume shows that DeviceManager recognises the restored device.
    manager.refresh(QStringList{root});
    const auto devices = manager.devices.value();
    ASSERT_EQ(devices->size(), 1u);
    // Compared by address, since device types are the same static instances.
    EXPECT_EQ(&devices->front()->type, &DeviceType::tavriD);
    EXPECT_EQ(devices->front()->serialNumber, QStringLiteral("0"));
    // A freshly restored device is not offered an update.
    EXPECT_FALSE(devices->front()->isUpdateable());
}

TEST_F(RestorerTest, ReplacesAnOldDevicesFilesAndCompletesWithoutLengthsOrProgressCallback) {
    for (const bool withProgress : {true, false}) {
        SCOPED_TRACE(withProgress);
        sim::VolumeOptions options;
        // An old tavriB with serial 4711 is restored as tavriC, so both type and serial must
        // change.
        options.model = "tavriB";
        options.serial = 4711;
        const QString root = volumes.filePath(withProgress ? QStringLiteral("with") : QStringLiteral("without"));
        sim::VolumeMaker(*servers.state().content()).make(options, root.toStdString());
        // Every download answers without a Content-Length, so no total is known.
        servers.state().faults().set("download", "*", sim::Fault::noContentLength());

        const Outcome outcome = restore(root, DeviceType::tavriC, withProgress);
        EXPECT_EQ(outcome.done, 1);
        EXPECT_EQ(outcome.errors, 0);
        // Without a length there is no fraction to report.
        EXPECT_TRUE(outcome.fractions.empty());
        EXPECT_EQ(fileAt(root + "/2577/mKivara.exe"),
                  fileAt(QStringLiteral(QUENMAR_SOURCE_DIR "/assets/mock_para.bin")));
        // Reuses the fixture's tavriInfo, the one the detector holds.
        ASSERT_TRUE(tavriInfo->load(root + "/TAVRI.nav"));
        // Type 3 and serial 0 replace the old model and 4711.
        EXPECT_EQ(tavriInfo->type(), 3);
        EXPECT_EQ(tavriInfo->serial(), 0);
        EXPECT_EQ(fileAt(root + "/UpdateTavri.exe"), served(kApplication));
        EXPECT_EQ(fileAt(root + "/UpdateShell.exe"), served(kShell));
    }
}

TEST_F(RestorerTest, FailedDownloadEndsInOneErrorAndNoPartialInstaller) {
    QTcpServer closed;
    // Listening and then closing leaves a local port with nothing behind it, so connecting is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(
        QStringLiteral("https://127.0.0.1:%1%2").arg(closed.serverPort()).arg(QString::fromStdString(kApplication)));
    closed.close();
    const Restorer fromServer = Restorer::fromDownloadServer();
    // Keeps the server's shell installer URL; only the application URL is changed.
    const Restorer unreachable(refused, fromServer.shellInstaller);

    const struct {
        const char* name;
        std::function<void(const QString& root)> arrange;
        // Whether the shell installer's GET is expected to be sent.
        bool secondRequested;
        const Restorer& restorer;
    } cases[] = {
        {"first 404",
         [&](const QString&) { servers.state().faults().set("download", kApplication, sim::Fault::status(404)); },
         false, fromServer},
        {"first 500",
         [&](const QString&) { servers.state().faults().set("download", kApplication, sim::Fault::status(500)); },
         false, fromServer},
        {"first empty",
         [&](const QString&) {
             // An empty body for the first installer must still fail.
             servers.state().updateContent(
                 [](sim::MakerContent& content) { content.downloads[kApplication].bytes = ""; });
         },
         false, fromServer},
        {"first dropped mid-body",
         [&](const QString&) { servers.state().faults().set("download", kApplication, sim::Fault::dropMidBody()); },
         false, fromServer},
        // Whole answers of half the announced length: with their own length, and chunked without one.
        {"first short",
         [&](const QString&) { servers.state().faults().set("download", kApplication, sim::Fault::shortBody()); },
         false, fromServer},
        {"first short and chunked",
         [&](const QString&) { servers.state().faults().set("download", kApplication, sim::Fault::shortChunked()); },
         false, fromServer},
        {"first refused", [](const QString&) {}, false, unreachable},
        {"second 404",
         [&](const QString&) {
             // The only case whose shell installer GET is expected to be sent; it is answered 404.
             servers.state().faults().set("download", kShell, sim::Fault::status(404).sparingHead());
         },
         true, fromServer},
        {"shell installer unwritable", [](const QString& root) { QDir(root).mkdir(QStringLiteral("UpdateShell.exe")); },
         false, fromServer},
    };
    // Snapshot of the published content, put back before each case so an edit like the empty body
    // does not carry over.
    const sim::MakerContent published = *servers.state().content();
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers.state().faults().clearAll();
        servers.state().updateContent([&](sim::MakerContent& content) { content = published; });
        const QString root = emptyVolume(QString::number(++made));
        c.arrange(root);
        // Counted before the restore, so only this case's requests are compared.
        const std::size_t shellRequests = requestsOf(kShell);

        const Outcome outcome = restore(c.restorer, root, DeviceType::tavriB);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.done, 0);
        // 1 only for the second-404 case; in every other case the failure comes before the shell
        // installer is fetched.
        EXPECT_EQ(requestsOf(kShell) - shellRequests, c.secondRequested ? 1u : 0u);
        // The shell installer is never left as a regular file; in the unwritable case a folder
        // stands in its place.
        EXPECT_FALSE(QFileInfo(root + "/UpdateShell.exe").isFile());
        expectNoPartialInstaller(root);
        // A failure on the first installer leaves no UpdateTavri.exe at all.
        if (std::string_view(c.name).starts_with("first")) {
            EXPECT_FALSE(QFileInfo(root + "/UpdateTavri.exe").exists());
        }
    }
}

// However long the device takes to flush a file, the loop goes on meanwhile; the
// placeholder is on the device before the first download, and the restore ends
// only once the last installer is.
TEST_F(RestorerTest, TheDeviceFlushesOffTheLoopBeforeTheRestoreGoesOnOrEnds) {
    const struct {
        QString held;
        std::size_t downloadsMeanwhile;
    } cases[] = {{QStringLiteral("mKivara.exe"), 0}, {QStringLiteral("UpdateShell.exe"), 2}};
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.toStdString());
        const QString root = emptyVolume(QString::number(++made));
        const auto installerGets = [&] { return requestsOf(kApplication) + requestsOf(kShell); };
        const std::size_t downloads = installerGets();
        testing_support::HeldFlushes flushes(c.held);
        const testing_support::LoopWatch watch;
        auto outcome = std::make_shared<Outcome>();
        const testing_support::SpawnedTasks restoring;
        // Spawned rather than awaited, so the test can look at the loop while the flush is held.
        toolkit::spawn(Restorer::fromDownloadServer().restore(
            root, manager, DeviceType::tavriB, [outcome] { ++outcome->done; }, [outcome] { ++outcome->errors; }));

        ASSERT_TRUE(flushes.turnsWhileWaiting());
        // While the flush is held, neither callback has run.
        EXPECT_EQ(outcome->done + outcome->errors, 0);
        EXPECT_EQ(installerGets() - downloads, c.downloadsMeanwhile);
        flushes.release();
        // Once released, the restore ends on its own.
        ASSERT_TRUE(restoring.settle({.timeout = 30s}));
        EXPECT_EQ(outcome->done, 1);
        EXPECT_EQ(fileAt(root + "/UpdateShell.exe"), served(kShell));
        EXPECT_EQ(flushes.onLoop(), 0);
        // Every hold of the loop during the whole restore stayed under looseHold().
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    }
}

// A volume that cannot be prepared fails at once: nothing is requested, nothing is
// written outside it, and nothing blocks.
TEST_F(RestorerTest, BadVolumeOrModelFailsAtOnceWithoutDownloads) {
    QTemporaryDir outside;
    // An empty file outside the volume; links below point at it or at its folder, and it must stay
    // empty.
    const QString outsideInfo = outside.filePath(QStringLiteral("TAVRI.nav"));
    QFile(outsideInfo).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        const DeviceType& type;
        std::function<QString(const QString& root)> arrange;  // gives the root to restore
    };
    const auto same = [](const QString& root) { return root; };
    std::vector<Case> cases = {
        {"Drovo", DeviceType::drovo, same},
        {"Quadrel", DeviceType::quadrel, same},
        {"missing volume", DeviceType::tavriB, [](const QString& root) { return root + "/gone"; }},
        {"a file named 2577", DeviceType::tavriB,
         [](const QString& root) {
             QFile(root + "/2577").open(QIODevice::WriteOnly);
             return root;
         }},
        {"2577 a link outside", DeviceType::tavriB,
         [&](const QString& root) {
             // A link named 2577 pointing out of the volume; following it would put the model's
             // files in outside.
             QFile::link(outside.path(), root + "/2577");
             return root;
         }},
        {"TAVRI.nav a link outside", DeviceType::tavriB,
         [&](const QString& root) {
             QFile::link(outsideInfo, root + "/TAVRI.nav");
             return root;
         }},
        {"TAVRI.nav a FIFO", DeviceType::tavriB,
         [](const QString& root) {
             ::mkfifo(QFile::encodeName(root + "/TAVRI.nav").constData(), 0600);
             return root;
         }},
    };
    // The superuser writes whatever the permissions say.
    if (::geteuid() != 0)
        cases.push_back({"read-only volume", DeviceType::tavriB, [](const QString& root) {
                             // The owner can read and enter the folder but not write to it.
                             QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner);
                             return root;
                         }});
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh numbered volume before it is arranged.
        const QString root = c.arrange(emptyVolume(QString::number(++made)));
        const Outcome outcome = restore(root, c.type);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.done, 0);
        // Nothing is downloaded, so no application installer appears.
        EXPECT_FALSE(QFileInfo::exists(root + "/UpdateTavri.exe"));
    }
    // Across all cases together, the download server saw no request at all.
    EXPECT_EQ(servers.state().log().of("download").size(), 0u);
    EXPECT_EQ(fileAt(outsideInfo), QByteArray());
    // The outside folder still holds only TAVRI.nav, so nothing was written through the 2577 link.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("TAVRI.nav")});
}

}  // namespace
