/*
 * Tests the self-updater. A refresh with a version map makes it compare the updater's key against
 * the running 5.0. Depending on the platform, the post-install arguments and the auto_update
 * setting, it then fetches the Windows installer into the temp folder, offers a dialog, opens the
 * product page, or runs the installer silently and exits. start() puts a simulated platform, the
 * application and the settings into the injector and builds a fresh updater. Its dialog callback
 * only stores the accept function, so each test decides when to accept. The exit hook records the
 * exit code instead of ending the process.
 */
#include "updater/updaters/auto_updater.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "application.h"
#include "application/recording_application.h"
#include "sim/maker_paths.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "toolkit/simulated_platform.h"
#include "updater/path_store.h"
#include "updater/settings.h"
#include "updater/uri_store.h"
#include "utils/injector.h"
#include "utils/process_exit.h"

using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;
using toolkit::OperatingSystem;
namespace sim = quenmar::sim;

namespace {

// Simulated server path of the Windows installer. It is used both to count download requests and
// to read back the bytes that were served.
const std::string installerPath(sim::MakerPaths::windowsInstaller);
// The 5.01 is refresh()'s default latest version, and the 5.0 is the current version that start()
// gives the Application.
const QString foundLine = QStringLiteral("🔄 Found a newer version (5.01) than current one (5.0)");
const QString fetchError = QStringLiteral("🔄 Error during app update fetch: ");
const QString updateError = QStringLiteral("🔄 Error during app update: ");

// An unreadable or missing file yields an empty array, so a comparison with any non-empty expected
// content fails instead of throwing.
QByteArray fileAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The self-update on a simulated platform against the simulator, with the dialog,
// the installer start and the process exit recorded.
class AutoUpdaterTest : public ::testing::Test {
protected:
    // Clears the global state that start() sets: the exit hook, the injector singletons and the
    // current platform. The next test then starts from nothing.
    ~AutoUpdaterTest() override {
        setExitHook(nullptr);
        Injector::reset();
        toolkit::Platform::setCurrent(nullptr);
    }

    // Starts the platform, the application with its argument text and the settings;
    // the installer address is the one start-up picks for the platform.
    void start(OperatingSystem os, const QString& arguments = {}, bool autoUpdate = false) {
        // Both temp paths point at the fixture's folder, so the saved installer lands where
        // savedInstaller() looks.
        platform = std::make_shared<toolkit::SimulatedPlatform>(os);
        platform->tempPath = temp.path();
        platform->windowsFacilities.temp = temp.path();
        toolkit::Platform::setCurrent(platform);
        // Resetting before adding lets a test loop call start() once per case, each time with
        // fresh singletons.
        Injector::reset();
        Injector::addSingleton(
            std::make_shared<Application>(std::make_shared<testing_support::RecordingApplication>(arguments),
                                          PathStore::forApplication(), 5.0, QStringLiteral("2021.3.7")));
        Injector::addSingleton(
            Settings::fromJson({{"auto_update", autoUpdate}}, temp.filePath(QStringLiteral("settings.json"))));
        // Empty JSON gives the built-in addresses. Windows gets the installer address, and every
        // other system, Linux included, gets the macOS one.
        const UriStore addresses = UriStore::_fromJson({});
        updater.emplace(QStringLiteral("current_version_tavritray"),
                        os == OperatingSystem::Windows ? addresses.installerOnWindows : addresses.installerOnMac);
        // The offer is not answered here; calling a stored function later stands for the user's
        // click.
        updater->onShowDialog = [this](std::function<void()> accept) { accepts.push_back(std::move(accept)); };
        // Reset on every start, so an exit recorded in one loop case cannot pass for the next
        // one's.
        exitCode.reset();
        setExitHook([this](int code) { exitCode = code; });
    }

    void refresh(std::optional<double> latest = 5.01) {
        // The unrelated key is always present. The updater's own key is added only when latest has
        // a value, so nullopt stands for a server that lists no version for this app.
        SoftwareUpdater::Versions versions{{"current_version_drovo", 2.32}};
        if (latest)
            versions["current_version_tavritray"] = *latest;
        // Awaiting the refresh means the fetch and any offer are done before the caller asserts.
        // Running the installer after acceptance still has to be pumped.
        await(updater->onRefresh(versions));
    }

    // Counts the server's download log entries for the installer path; the first test clears that
    // log per case.
    std::size_t installerRequests() { return servers.state().log().of("download", installerPath).size(); }
    QByteArray servedInstaller() {
        const std::string bytes = servers.state().content()->downloads.at(installerPath).bytesFor(installerPath);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    const QList<std::shared_ptr<toolkit::SimulatedWindows::StartedProgram>>& started() const {
        return platform->windowsFacilities.started;
    }
    // Default name under which the updater saves the installer in the Windows temp folder.
    QString savedInstaller() const { return temp.filePath(QStringLiteral("qusetup.exe")); }

    testing_support::SimulatedServers servers;
    testing_support::LogCapture log;
    QTemporaryDir temp;
    std::shared_ptr<toolkit::SimulatedPlatform> platform;
    std::optional<AutoUpdater> updater;
    std::vector<std::function<void()>> accepts;
    std::optional<int> exitCode;
};

// Table of platform × post-install × auto_update. Only Windows fetches the installer. After
// installation only macOS still offers. Windows with auto_update installs at once without
// offering.
TEST_F(AutoUpdaterTest, EachPlatformFetchesOffersAndInstallsAsItShould) {
    const QString productPage = ServerConfig::current().webUrl + QLatin1String(sim::MakerPaths::productPage);
    const struct {
        const char* name;
        OperatingSystem os;
        bool postInstall;
        bool autoUpdate;
        bool fetched;
        bool offered;
        bool installedAtOnce;
    } cases[] = {
        {"Linux", OperatingSystem::Linux, false, false, false, true, false},
        {"Linux, automatic update", OperatingSystem::Linux, false, true, false, true, false},
        {"Linux after installation", OperatingSystem::Linux, true, false, false, false, false},
        {"Linux after installation, automatic update", OperatingSystem::Linux, true, true, false, false, false},
        {"macOS", OperatingSystem::MacOS, false, false, false, true, false},
        {"macOS, automatic update", OperatingSystem::MacOS, false, true, false, true, false},
        {"macOS after installation", OperatingSystem::MacOS, true, false, false, true, false},
        {"macOS after installation, automatic update", OperatingSystem::MacOS, true, true, false, true, false},
        {"Windows", OperatingSystem::Windows, false, false, true, true, false},
        {"Windows, automatic update", OperatingSystem::Windows, false, true, true, false, true},
        {"Windows after installation", OperatingSystem::Windows, true, false, true, false, false},
        {"Windows after installation, automatic update", OperatingSystem::Windows, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The servers, the log capture and the stored accepts outlive start(), so each case
        // empties them itself.
        servers.state().log().clear();
        log.lines.clear();
        accepts.clear();
        start(c.os, c.postInstall ? QStringLiteral("-x -postinst") : QString(), c.autoUpdate);
        // Seeds an older installer at the save path: a case that does not install must leave it as
        // it is, and an installing case must overwrite it.
        QFile older(savedInstaller());
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older installer");
        older.close();

        refresh();
        EXPECT_EQ(log.lines.value(0), foundLine);
        EXPECT_EQ(installerRequests(), c.fetched ? 1u : 0u);
        EXPECT_EQ(accepts.size(), c.offered ? 1u : 0u);
        EXPECT_EQ(log.indexOf(fetchError), -1);
        // Accepts the offer as the user would.
        if (c.offered)
            accepts.front()();

        // A Windows install happens either without asking (auto_update) or after an accepted
        // offer. An accepted offer on Linux or macOS opens the product page instead.
        const bool installs = c.installedAtOnce || (c.offered && c.os == OperatingSystem::Windows);
        if (!installs) {
            EXPECT_TRUE(started().isEmpty());
            EXPECT_EQ(fileAt(savedInstaller()), QByteArray("an older installer"));
            EXPECT_EQ(platform->openedUrls, c.offered ? QList<QUrl>{QUrl(productPage)} : QList<QUrl>{});
            EXPECT_FALSE(exitCode);
            continue;
        }
        // The installer starts after refresh() has returned, so pump until the platform has
        // recorded it.
        ASSERT_TRUE(pumpUntil([&] { return !started().isEmpty(); }));
        EXPECT_TRUE(log.contains(QStringLiteral("🔄 Starting the app update")));
        EXPECT_EQ(fileAt(savedInstaller()), servedInstaller());
        EXPECT_EQ(started().front()->program, savedInstaller());
        EXPECT_EQ(started().front()->arguments, QStringList{QStringLiteral("/verysilent")});
        EXPECT_TRUE(platform->openedUrls.isEmpty());
        EXPECT_FALSE(exitCode);  // not before the installer has ended
        // Ending the installer with code 0 is what lets the updater exit the application with code
        // 0.
        started().front()->end.complete(0);
        ASSERT_TRUE(pumpUntil([&] { return exitCode.has_value(); }));
        EXPECT_EQ(*exitCode, 0);
        EXPECT_EQ(log.indexOf(updateError), -1);
    }
}

// 5.0 equals the running version, 4.9 is older, and no value leaves the key out. None of them may
// log, download or offer.
TEST_F(AutoUpdaterTest, NoNewerVersionDoesNothing) {
    for (const std::optional<double> latest :
         {std::optional<double>(5.0), std::optional<double>(4.9), std::optional<double>()}) {
        // -1 labels the absent version in the failure trace.
        SCOPED_TRACE(latest.value_or(-1));
        start(OperatingSystem::Windows);
        refresh(latest);
        EXPECT_TRUE(log.lines.isEmpty());
        EXPECT_EQ(installerRequests(), 0u);
        EXPECT_TRUE(accepts.empty());
    }
}

// Both a nonzero exit code and no exit code at all count as failure: an update error is logged and
// the exit hook is never called.
TEST_F(AutoUpdaterTest, AnInstallerThatFailsLeavesTheApplicationRunning) {
    const struct {
        const char* name;
        std::optional<int> exitCode;  // none: it could not run to its end
    } cases[] = {{"exit code 2", 2}, {"did not run", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        start(OperatingSystem::Windows, {}, true);
        refresh();
        ASSERT_TRUE(pumpUntil([&] { return !started().isEmpty(); }));
        started().front()->end.complete(c.exitCode);
        ASSERT_TRUE(pumpUntil([&] { return log.indexOf(updateError) >= 0; }));
        EXPECT_FALSE(exitCode);
    }
    // Nor does one that cannot be saved: the temporary folder is gone.
    log.lines.clear();
    start(OperatingSystem::Windows, {}, true);
    // Points the Windows temp at a folder that does not exist, so saving fails before any program
    // starts.
    platform->windowsFacilities.temp = temp.filePath(QStringLiteral("gone"));
    refresh();
    ASSERT_TRUE(pumpUntil([&] { return log.indexOf(updateError) >= 0; }));
    EXPECT_TRUE(started().isEmpty());
    EXPECT_FALSE(exitCode);
}

// Each server fault, plus a plain-http address, must end as a fetch error with nothing saved,
// started or offered.
TEST_F(AutoUpdaterTest, AFailedFetchSavesRunsAndOffersNothing) {
    const struct {
        const char* name;
        std::function<void(sim::State&)> serve;
        QString address;  // empty: the built-in one
    } cases[] = {
        {"404", [](sim::State& state) { state.faults().set("download", installerPath, sim::Fault::status(404)); }, {}},
        {"500", [](sim::State& state) { state.faults().set("download", installerPath, sim::Fault::status(500)); }, {}},
        {"cut short",
         [](sim::State& state) { state.faults().set("download", installerPath, sim::Fault::dropMidBody()); },
         {}},
        // Stays for the cases after it.
        {"empty body", [](sim::State& state) { state.setReply("download", installerPath, sim::Reply::file("")); }, {}},
        {"not https", [](sim::State&) {}, QStringLiteral("http://127.0.0.1:9/updater/qusetup.exe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        accepts.clear();
        // Faults are cleared per case but a set reply is not, which is why the empty reply stays
        // in force.
        servers.state().faults().clearAll();
        c.serve(servers.state());
        start(OperatingSystem::Windows, {}, true);
        // Only the address is swapped; the version key is copied from the updater that start()
        // built.
        if (!c.address.isEmpty())
            updater.emplace(updater->versionKey, c.address);
        refresh();
        EXPECT_GE(log.indexOf(fetchError), 0) << log.lines.join('\n').toStdString();
        // Nothing is seeded at the save path here, so any file found there would be bytes left
        // from a failed fetch.
        EXPECT_FALSE(QFile::exists(savedInstaller()));
        EXPECT_TRUE(started().isEmpty());
        EXPECT_TRUE(accepts.empty());
    }
}

// The saved name comes from the address's last segment only when it is a plain .exe name. Encoded
// separators, another extension or a leading dot fall back to qusetup.exe. A query and a fragment
// are dropped, as in QuSetup 5.1.exe.
TEST_F(AutoUpdaterTest, TheInstallerKeepsOnlyAPlainNameFromItsAddress) {
    const struct {
        std::string path;  // as the server sees it, decoded
        QString address;   // as the updater is given it, after the download server's address
        QString savedAs;
    } cases[] = {
        {"/updater/../x.exe", QStringLiteral("/updater/..%2Fx.exe"), QStringLiteral("qusetup.exe")},
        {"/updater/a\\b.exe", QStringLiteral("/updater/a%5Cb.exe"), QStringLiteral("qusetup.exe")},
        {"/updater/setup.msi", QStringLiteral("/updater/setup.msi"), QStringLiteral("qusetup.exe")},
        {"/updater/.hidden.exe", QStringLiteral("/updater/.hidden.exe"), QStringLiteral("qusetup.exe")},
        {"/updater/QuSetup 5.1.exe", QStringLiteral("/updater/QuSetup%205.1.exe?channel=beta#top"),
         QStringLiteral("QuSetup 5.1.exe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        servers.state().updateContent([&](sim::MakerContent& content) {
            // Serves a download at the decoded path; its 4000 bytes are the size checked below.
            content.downloads[c.path] = {4000, 7, std::nullopt};
        });
        start(OperatingSystem::Windows, {}, true);
        // The download server's base URL with the case's still-encoded path appended.
        updater.emplace(updater->versionKey, ServerConfig::current().downloadUrl + c.address);
        refresh();
        ASSERT_TRUE(pumpUntil([&] { return !started().isEmpty(); })) << log.lines.join('\n').toStdString();
        EXPECT_EQ(started().front()->program, temp.filePath(c.savedAs));
        EXPECT_EQ(fileAt(temp.filePath(c.savedAs)).size(), 4000);
        // Removes the file so a later case cannot match one left by an earlier case.
        QFile::remove(temp.filePath(c.savedAs));
        // Code 1 ends the run as an update error without exiting, which the next line waits for.
        started().front()->end.complete(1);  // lets the update end
        ASSERT_TRUE(pumpUntil([&] { return log.indexOf(updateError) >= 0; }));
        log.lines.clear();
    }
}

// Without a dialog callback the offer cannot be shown. The found line is still logged, then a
// fetch error, and the product page is not opened.
TEST_F(AutoUpdaterTest, ADialogThatIsNotThereIsAFetchError) {
    start(OperatingSystem::Linux);
    updater->onShowDialog = nullptr;
    refresh();
    EXPECT_EQ(log.lines.value(0), foundLine);
    EXPECT_GE(log.indexOf(fetchError), 0);
    EXPECT_TRUE(platform->openedUrls.isEmpty());
}

}  // namespace
