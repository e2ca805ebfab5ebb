/*
 * Checks where PathStore puts the updater's files on each platform. Each test installs a
 * SimulatedPlatform as the current platform and sets the folders it reports. TearDown resets both
 * the platform and the server configuration, so no test's setup reaches the next. The last test
 * shows the URI store follows the current ServerConfig's download URL.
 */
#include <gtest/gtest.h>

#include "support/known_folders.h"
#include "toolkit/error.h"
#include "toolkit/simulated_platform.h"
#include "updater/path_store.h"
#include "utils/server_config.h"

using quenmar::PathStore;
using toolkit::OperatingSystem;
using toolkit::SimulatedPlatform;

namespace {

class PathStoreTest : public ::testing::Test {
protected:
    // Returns the platform so the test can fill its fields after installing it; the getters below
    // see values set after the install.
    std::shared_ptr<SimulatedPlatform> install(OperatingSystem os) {
        auto platform = std::make_shared<SimulatedPlatform>(os);
        toolkit::Platform::setCurrent(platform);
        return platform;
    }
    void TearDown() override {
        toolkit::Platform::setCurrent(nullptr);
        quenmar::ServerConfig::setCurrent(quenmar::ServerConfig::builtIn());
    }
};

TEST_F(PathStoreTest, MacOSKeepsEverythingInTheApplicationSupportFolder) {
    auto mac = install(OperatingSystem::MacOS);
    mac->supportPath = QStringLiteral("/Users/pilot/Library/Application Support/Quenmar Updater");
    mac->tempPath = QStringLiteral("/private/tmp");
    mac->exePath = QStringLiteral("/Applications/Quenmar Updater.app/Contents/MacOS/Quenmar Updater");
    const QString support = mac->supportPath;
    EXPECT_EQ(PathStore::support(), support);
    EXPECT_EQ(PathStore::applicationData(), support);
    EXPECT_EQ(PathStore::settings(), support + "/settings.json");
    EXPECT_EQ(PathStore::log(), support + "/main.log");
    EXPECT_EQ(PathStore::uploadHistory(), support + "/Hist.json");
    EXPECT_EQ(PathStore::pidLock(), support + "/pid.lock.json");
    EXPECT_EQ(PathStore::activate(), support + "/activate.json");
    EXPECT_EQ(PathStore::temp(), "/private/tmp");
    // No startup folder on macOS: both startup getters give empty strings.
    EXPECT_EQ(PathStore::startup(), "");
    EXPECT_EQ(PathStore::startupShortcut(), "");
    EXPECT_EQ(PathStore::exe(), mac->exePath);
}

TEST_F(PathStoreTest, WindowsUsesProgramDataWithMakerAndProductFolders) {
    auto windows = install(OperatingSystem::Windows);
    // Known folders are keyed by the ids from support/known_folders; only ProgramData and Startup
    // are set.
    windows->windowsFacilities.knownFolders[testing_support::programDataFolderId] = QStringLiteral("C:\\ProgramData");
    windows->windowsFacilities.knownFolders[testing_support::startupFolderId] =
        QStringLiteral("C:\\Users\\pilot\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
    windows->windowsFacilities.temp = QStringLiteral("C:\\Users\\pilot\\AppData\\Local\\Temp");
    // Set only to show that Windows takes its temp folder from windowsFacilities instead.
    windows->tempPath = QStringLiteral("/not/this/one");
    EXPECT_EQ(PathStore::support(), "C:\\ProgramData");
    EXPECT_EQ(PathStore::applicationData(), "C:\\ProgramData\\Quenmar\\Quenmar Updater");
    EXPECT_EQ(PathStore::settings(), "C:\\ProgramData\\Quenmar\\Quenmar Updater\\settings.json");
    // Unlike on macOS, the log sits in a Logs subfolder.
    EXPECT_EQ(PathStore::log(), "C:\\ProgramData\\Quenmar\\Quenmar Updater\\Logs\\main.log");
    EXPECT_EQ(PathStore::uploadHistory(), "C:\\ProgramData\\Quenmar\\Quenmar Updater\\Hist.json");
    EXPECT_EQ(PathStore::pidLock(), "C:\\ProgramData\\Quenmar\\Quenmar Updater\\pid.lock.json");
    EXPECT_EQ(PathStore::activate(), "C:\\ProgramData\\Quenmar\\Quenmar Updater\\activate.json");
    EXPECT_EQ(PathStore::temp(), "C:\\Users\\pilot\\AppData\\Local\\Temp");
    EXPECT_EQ(
        PathStore::startupShortcut(),
        "C:\\Users\\pilot\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Quenmar Updater.lnk");
}

TEST_F(PathStoreTest, AMissingKnownFolderFailsTheGetter) {
    // Windows with no known folders set.
    install(OperatingSystem::Windows);
    // Static member functions called through plain function pointers; each must throw
    // toolkit::Error when its folder is missing.
    for (const auto getter : {&PathStore::support, &PathStore::settings, &PathStore::log, &PathStore::startup,
                              &PathStore::startupShortcut}) {
        EXPECT_THROW(getter(), toolkit::Error);
    }
}

TEST_F(PathStoreTest, UriStoreIsOnTheConfiguredDownloadServer) {
    // A copy: editing it changes nothing until setCurrent is called with it.
    auto config = quenmar::ServerConfig::builtIn();
    EXPECT_EQ(PathStore::uriStore().toString(), config.downloadUrl + "/updater/uri_store.json");
    // The built-in URL is expected to be https.
    EXPECT_EQ(PathStore::uriStore().scheme(), "https");
    config.downloadUrl = QStringLiteral("https://127.0.0.1:4443");
    quenmar::ServerConfig::setCurrent(config);
    // TearDown puts the built-in configuration back afterwards.
    EXPECT_EQ(PathStore::uriStore().toString(), "https://127.0.0.1:4443/updater/uri_store.json");
}

}  // namespace
