/*
 * Runs the program's start-up on a simulated Linux platform whose outside servers the simulator
 * plays, and checks what the start-up leaves behind. The checks cover the log file and its lines,
 * the application's version and arguments, the loaded settings and web addresses, the services in
 * the Injector and their order in the DeviceManager, and the crash handler. They also show that
 * problems found before the log exists still reach it. SetUp points the support and exe paths into
 * a fresh temporary folder and empties the Injector.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "application.h"
#include "bridge/native_application.h"
#include "bridge/native_exe_info.h"
#include "bridge/native_tavri_info.h"
#include "bridge/native_usb_detector.h"
#include "cloud/cloud.h"
#include "main.h"
#include "sim/maker_content.h"
#include "support/fake_runner.h"
#include "support/pump.h"
#include "support/services.h"
#include "support/simulated_servers.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/simulated_platform.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/quadrel_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device_manager.h"
#include "updater/log_manager.h"
#include "updater/path_store.h"
#include "updater/rss_manager.h"
#include "updater/settings.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/updater_widget.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_updater.h"
#include "updater/updaters/auto_updater.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/updaters/cloud_collection_updater.h"
#include "updater/updaters/cloud_flight_updater.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "updater/updaters/cloud_weather_updater.h"
#include "updater/updaters/software_updater.h"
#include "updater/uri_store.h"
#include "utils/emailer.h"
#include "utils/injector.h"
#include "utils/log.h"

// Outside the anonymous namespace and never inlined, so that the stack names it.
[[gnu::noinline]] void failDeepInsideSpawnedWork() { throw toolkit::Error("the volume vanished mid-read"); }

namespace {

// Registration on a simulated Linux machine whose outside servers the simulator plays.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform = std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
        // The support path lies inside the temporary folder, so each test's log, settings and
        // instance files are made there.
        platform->supportPath = QDir(folder.path()).filePath(QStringLiteral("Quenmar/Quenmar Updater"));
        platform->exePath = QDir(folder.path()).filePath(QStringLiteral("quenmar-updater"));
        toolkit::Platform::setCurrent(platform);
        // Each test starts with an empty registry; otherwise the exact registry count checked
        // below would include an earlier test's services.
        quenmar::Injector::reset();
    }
    void TearDown() override {
        // Once the requests that the start-up and a shown page began have ended, so
        // that none of them resumes into a service that is gone.
        testing_support::releaseServices();
        toolkit::Platform::setCurrent(nullptr);
    }

    QTemporaryDir folder;
    testing_support::SimulatedServers servers;
    std::shared_ptr<toolkit::SimulatedPlatform> platform;
};

TEST_F(StartUpTest, TheLogFileComesFirstAndReceivesEveryLaterLine) {
    testing_support::await(quenmar::runDependencyInjection());
    const auto& logManager = quenmar::Injector::get<quenmar::LogManager>();
    // The log file is main.log in the support folder, made during the start-up.
    EXPECT_EQ(logManager.file(), QDir(folder.path()).filePath(QStringLiteral("Quenmar/Quenmar Updater/main.log")));

    // Content is taken before the new lines, so only what is appended is examined.
    const QString before = logManager.content();
    ::testing::internal::CaptureStdout();
    // Standard output is captured and dropped around these calls, so only the file's content is
    // checked.
    quenmar::log().emoji(quenmar::marker::usb, QStringLiteral("first"));
    quenmar::log().emoji(quenmar::marker::devices, QStringLiteral("second"));
    ::testing::internal::GetCapturedStdout();

    const QString after = logManager.content();
    // The earlier content is untouched, and new lines are only appended after it.
    ASSERT_TRUE(after.startsWith(before));
    // Empty parts are dropped, so the trailing line break does not count as a line.
    const QStringList lines = after.mid(before.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Each line ends with a colon, the marker's emoji and the text.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": 🔌 first"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": 📱 second"))) << lines[1].toStdString();
}

TEST_F(StartUpTest, RegistersTheApplicationItsSettingsAndTheWebAddresses) {
    QFile exe(platform->exePath);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    // The exe's modification time sets the build number, written as year, month and day without
    // leading zeros, as the expected build number shows.
    ASSERT_TRUE(exe.setFileTime(QDateTime(QDate(2021, 3, 7), QTime(9, 30)), QFileDevice::FileModificationTime));
    exe.close();
    QDir().mkpath(platform->supportPath);
    QFile settingsFile(quenmar::PathStore::settings());
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    // Settings on disk before the start-up are what the registered Settings must load.
    settingsFile.write(R"({"run_on_startup":false,"language":"de"})");
    settingsFile.close();
    servers.state().updateContent([](quenmar::sim::MakerContent& content) {
        // The served address store names only help_info, so mailInfo is built from the download
        // URL of the server configuration.
        content.uriStore = nlohmann::ordered_json{{"help_info", "https://kb.example.org/usb"}};
    });
    // The fake runner reports these as the program's arguments, and they are logged as the start
    // arguments below.
    fake_runner::argumentText = "-startup -x";
    // The fake runner's counters are shared across tests, so calls are counted from this baseline.
    const int links = fake_runner::linkCalls;

    testing_support::await(quenmar::runDependencyInjection());

    EXPECT_TRUE(quenmar::Injector::get<quenmar::LogManager>().content().contains(
        QStringLiteral(": ✨ App started with arguments (-startup -x)\n")));
    const auto& application = quenmar::Injector::get<quenmar::Application>();
    EXPECT_EQ(application.version, 5.0);
    EXPECT_EQ(application.buildNumber, QStringLiteral("2021.3.7"));
    EXPECT_TRUE(application.runsAfterStartup());
    EXPECT_FALSE(application.runsAfterInstallation());

    auto& settings = quenmar::Injector::get<quenmar::Settings>();
    EXPECT_FALSE(settings.runOnStartup.value());
    EXPECT_EQ(settings.language.value(), QStringLiteral("de"));
    EXPECT_EQ(fake_runner::linkCalls, links);  // loading is no change

    const auto& addresses = quenmar::Injector::get<quenmar::UriStore>();
    EXPECT_EQ(addresses.helpInfo, QStringLiteral("https://kb.example.org/usb"));
    EXPECT_EQ(addresses.mailInfo,
              quenmar::ServerConfig::current().downloadUrl + QStringLiteral("/bugreport/info.dart.dat"));

    const auto& emailer = quenmar::Injector::get<quenmar::Emailer>();
    // The emailer is configured from the same address store, log file, version and build.
    EXPECT_EQ(emailer.configurationAddress, QUrl(addresses.mailInfo));
    EXPECT_EQ(emailer.logPath, quenmar::Injector::get<quenmar::LogManager>().file());
    EXPECT_EQ(emailer.version, 5.0);
    EXPECT_EQ(emailer.build, QStringLiteral("2021.3.7"));
    EXPECT_FALSE(emailer.configuration);  // fetched on the first send

    // Each later change of the setting runs autorun once; off macOS and Windows
    // there is no shortcut path to give the runner.
    settings.runOnStartup.setValue(true);
    // The autorun call follows the setting change later, so events are pumped until it is seen.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return fake_runner::linkCalls == links + 1; }));
    EXPECT_EQ(fake_runner::linkArguments, (std::vector<std::string>{"", platform->exePath.toStdString(), "-startup",
                                                                    folder.path().toStdString(), ""}));
    settings.runOnStartup.setValue(false);
    EXPECT_EQ(fake_runner::linkCalls, links + 1);
    // The runner's argument text is global state; it is cleared so later tests start without it.
    fake_runner::argumentText.clear();
}

// Pairs a type name for failure messages with Injector::has instantiated for that type, so
// different service types can be listed in one array.
struct Registration {
    const char* type;
    bool (*registered)();
};

template <typename T>
Registration registration(const char* type) {
    return {type, &quenmar::Injector::has<T>};
}

// The services, and nothing that they own: a detector or a native reader looked up
// from the registry would bypass its owner.
TEST_F(StartUpTest, TheRegistryHoldsTheTwentyServicesAndNoneOfTheirParts) {
    testing_support::await(quenmar::runDependencyInjection());
    using namespace quenmar;
    const Registration services[] = {
        registration<LogManager>("LogManager"),
        registration<Application>("Application"),
        registration<Settings>("Settings"),
        registration<UriStore>("UriStore"),
        registration<Cloud>("Cloud"),
        registration<Emailer>("Emailer"),
        registration<AutoUpdater>("AutoUpdater"),
        registration<SoftwareUpdater>("SoftwareUpdater"),
        registration<AirspaceUpdater>("AirspaceUpdater"),
        registration<AirportUpdater>("AirportUpdater"),
        registration<CloudAuthUpdater>("CloudAuthUpdater"),
        registration<CloudFlightUpdater>("CloudFlightUpdater"),
        registration<CloudCollectionUpdater>("CloudCollectionUpdater"),
        registration<CloudMapsUpdater>("CloudMapsUpdater"),
        registration<CloudWeatherUpdater>("CloudWeatherUpdater"),
        registration<CloudNotamUpdater>("CloudNotamUpdater"),
        registration<DeviceManager>("DeviceManager"),
        registration<NativeUsbDetector>("NativeUsbDetector"),
        registration<RssManager>("RssManager"),
        registration<AssetManager>("AssetManager"),
    };
    for (const Registration& service : services)
        EXPECT_TRUE(service.registered()) << service.type;
    // The size matches the list exactly, so nothing beyond these twenty services is registered.
    EXPECT_EQ(Injector::size(), std::size(services));

    // Base types and interfaces are checked as well as implementations, so no part can be reached
    // under any of these names.
    const Registration parts[] = {
        registration<NativeExeInfo>("NativeExeInfo"),         registration<ExeInfo>("ExeInfo"),
        registration<NativeTavriInfo>("NativeTavriInfo"),     registration<TavriInfoInterface>("TavriInfoInterface"),
        registration<TavriDetector>("TavriDetector"),         registration<DrovoDetector>("DrovoDetector"),
        registration<QuadrelDetector>("QuadrelDetector"),     registration<DeviceDetector>("DeviceDetector"),
        registration<NativeApplication>("NativeApplication"),
    };
    for (const Registration& part : parts)
        EXPECT_FALSE(part.registered()) << part.type;
    // They are there, held by their owners.
    const auto& manager = Injector::get<DeviceManager>();
    // The reader and the three detectors do exist, owned by the DeviceManager.
    EXPECT_TRUE(manager.tavriInfo);
    EXPECT_EQ(manager.detectors.size(), 3u);
}

// The entry point as the runner calls it: an error that nothing catches in work
// started after the start-up reaches its handler, which writes the crash line to
// the log file, and the program goes on.
TEST_F(StartUpTest, AnUncaughtErrorIsLoggedAsACrashWithItsStack) {
    // The server configuration is read from the file this variable names, here the simulator's
    // servers file.
    qputenv("QUENMAR_SERVERS", QFile::encodeName(QString::fromStdString(servers.sim().serversFile().string())));
    QWidget* window = nullptr;
    // Runs on any exit, including a failed assertion: the window is deleted, services released,
    // and the error handler and variable removed.
    const auto restore = qScopeGuard([&] {
        delete window;
        testing_support::releaseServices();
        toolkit::setErrorHandler(nullptr);
        qunsetenv("QUENMAR_SERVERS");
    });
    // After main returns, the window is awaited by pumping events.
    quenmar::main();
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<quenmar::UpdaterWidget*>(widget) && widget->isVisible())
                window = widget;
        return window != nullptr;
    }));
    const auto& logManager = quenmar::Injector::get<quenmar::LogManager>();
    // Only log lines written after this point are searched.
    const qsizetype before = logManager.content().size();

    toolkit::spawn([]() -> QCoro::Task<> {
        // The delay makes the throw happen later, from the scheduler, after spawn has returned, so
        // no caller of spawn can catch it.
        co_await toolkit::Scheduler::instance().delay(toolkit::Duration(0));
        failDeepInsideSpawnedWork();
    }());
    const QString marker = QStringLiteral(": 💥 Crash: the volume vanished mid-read, stack: #0 ");
    QString crash;
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        const QStringList lines = logManager.content().mid(before).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const QString& line) { return line.contains(QStringLiteral("💥")); });
        crash = found == lines.end() ? QString() : *found;
        return !crash.isEmpty();
    }));
    // One line: the frames are written as escaped line breaks, the thrower among them.
    EXPECT_TRUE(crash.contains(marker)) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QStringLiteral("\\n#1 "))) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QStringLiteral("failDeepInsideSpawnedWork"))) << crash.toStdString();
    // The window survives the crash, so the program carried on.
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StartUpTest, TheEngineUpdatersAreRegisteredWithTheDeviceManagerInOrder) {
    testing_support::await(quenmar::runDependencyInjection());
    auto& manager = quenmar::Injector::get<quenmar::DeviceManager>();
    const quenmar::Updater* engine[] = {&quenmar::Injector::get<quenmar::SoftwareUpdater>(),
                                        &quenmar::Injector::get<quenmar::AirspaceUpdater>(),
                                        &quenmar::Injector::get<quenmar::AirportUpdater>()};
    // The engine updaters need not start the list; they must follow one another from the software
    // updater on.
    const auto first = std::find_if(manager.updaters.begin(), manager.updaters.end(),
                                    [&](const auto& registered) { return registered.get() == engine[0]; });
    // Guards the indexing below: if the software updater is missing, first equals end and zero
    // entries remain.
    ASSERT_GE(manager.updaters.end() - first, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].get(), engine[i]) << i;
        // Each engine updater also points back to the manager it is registered with.
        EXPECT_EQ(engine[i]->deviceManager, &manager);
    }
}

TEST_F(StartUpTest, EveryVersionTableAlsoDrivesTheSelfUpdate) {
    // The served version table offers 5.01 under the self-update key, above the application's 5.0.
    servers.state().updateContent(
        [](quenmar::sim::MakerContent& content) { content.versions["current_version_tavritray"] = "5.01"; });
    testing_support::await(quenmar::runDependencyInjection());
    const auto& autoUpdater = quenmar::Injector::get<quenmar::AutoUpdater>();
    EXPECT_EQ(autoUpdater.versionKey, QStringLiteral("current_version_tavritray"));
    EXPECT_EQ(autoUpdater.installerAddress, quenmar::Injector::get<quenmar::UriStore>().installerOnMac);
    // The start-up alone loads no news item.
    EXPECT_FALSE(quenmar::Injector::get<quenmar::RssManager>().item.value());

    // Refreshing the software updater also runs the self-update check against the same version
    // table.
    testing_support::await(quenmar::Injector::get<quenmar::SoftwareUpdater>().refresh());
    // The main page has not set the dialog yet.
    const QString log = quenmar::Injector::get<quenmar::LogManager>().content();
    EXPECT_TRUE(log.contains(QStringLiteral(": 🔄 Found a newer version (5.01) than current one (5.0)\n")));
    EXPECT_TRUE(log.contains(QStringLiteral(": 🔄 Error during app update fetch: ")));
}

TEST_F(StartUpTest, TheSignInUpdaterAnalysesFirstWithTheRegisteredCloud) {
    testing_support::await(quenmar::runDependencyInjection());
    auto& updater = quenmar::Injector::get<quenmar::CloudAuthUpdater>();
    const auto& manager = quenmar::Injector::get<quenmar::DeviceManager>();
    ASSERT_FALSE(manager.updaters.empty());
    // Compared by address: the updater in the list is the registered service itself, not a copy.
    EXPECT_EQ(manager.updaters.front().get(), &updater);
    EXPECT_EQ(updater.cloud.get(), &quenmar::Injector::get<quenmar::Cloud>());
}

TEST_F(StartUpTest, TheNineUpdatersAnalyseInTheirOrderAndTheCloudOnesHoldTheRegisteredCloud) {
    testing_support::await(quenmar::runDependencyInjection());
    QStringList tags;
    for (const auto& registered : quenmar::Injector::get<quenmar::DeviceManager>().updaters)
        tags.append(registered->tag());
    // Tags come in list order: auth first, then the engine updaters, then the five cloud updaters.
    EXPECT_EQ(tags, (QStringList{"auth", "software", "airspace", "airport", "upload", "download", "maps", "weather",
                                 "notam"}));
    const std::vector<quenmar::Updater*> cloudUpdaters{&quenmar::Injector::get<quenmar::CloudFlightUpdater>(),
                                                       &quenmar::Injector::get<quenmar::CloudCollectionUpdater>(),
                                                       &quenmar::Injector::get<quenmar::CloudMapsUpdater>(),
                                                       &quenmar::Injector::get<quenmar::CloudWeatherUpdater>(),
                                                       &quenmar::Injector::get<quenmar::CloudNotamUpdater>()};
    for (const quenmar::Updater* updater : cloudUpdaters)
        EXPECT_EQ(updater->cloud.get(), &quenmar::Injector::get<quenmar::Cloud>()) << updater->tag().toStdString();
}

TEST_F(StartUpTest, ProblemsOfTheServerConfigurationReachTheLogFile) {
    QFile simulated(QString::fromStdString(servers.sim().serversFile().string()));
    ASSERT_TRUE(simulated.open(QIODevice::ReadOnly));
    auto document = nlohmann::ordered_json::parse(simulated.readAll().toStdString());
    // A number stands where the configuration expects text, so loading skips that member and
    // reports it.
    document["notam_key"] = 7;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("servers.json"));
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(QByteArray::fromStdString(document.dump()));
    edited.close();
    qputenv("QUENMAR_SERVERS", QFile::encodeName(file));
    ::testing::internal::CaptureStderr();
    // Loading happens here, before the start-up makes the log file; its output on standard error
    // is captured and dropped.
    quenmar::ServerConfig::load();
    ::testing::internal::GetCapturedStderr();

    testing_support::await(quenmar::runDependencyInjection());
    // The start-up writes the earlier problem into the log file, naming the configuration file.
    EXPECT_TRUE(quenmar::Injector::get<quenmar::LogManager>().content().contains(
        QStringLiteral(": ✨ Server configuration %1: member \"notam_key\" skipped: not a text\n").arg(file)));
    // The variable is removed and the default configuration loaded again for later tests.
    qunsetenv("QUENMAR_SERVERS");
    quenmar::ServerConfig::load();
}

// Found before the log exists, as Linux's single instance is decided first.
TEST_F(StartUpTest, ProblemsOfTheInstanceFilesReachTheLogFile) {
    const QString lock = QDir(platform->supportPath).filePath(QStringLiteral("instance.lock"));
    QDir().mkpath(lock);  // a folder where the lock should be
    // The runtime folder is made readable and writable by other users, so it cannot hold the
    // instance's private socket.
    platform->runtimeDir = QDir(folder.path()).filePath(QStringLiteral("shared"));
    QDir().mkpath(platform->runtimeDir);
    QFile::setPermissions(platform->runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);

    const auto application = quenmar::makeApplication();
    ::testing::internal::CaptureStderr();
    // Despite the lock and folder problems, the instance check still lets this instance run.
    EXPECT_TRUE(testing_support::await(quenmar::keepsOnlyInstance(*application)));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");  // the folder itself can be written
    // Passing the same application lets the start-up log the problems found by the instance check
    // before the log existed.
    testing_support::await(quenmar::runDependencyInjection(application));
    const QString log = quenmar::Injector::get<quenmar::LogManager>().content();
    // Each message must appear exactly once, as a whole line.
    for (const QString& line : {
             QStringLiteral("✨ Instance lock %1 not taken: Is a directory").arg(lock),
             QStringLiteral("✨ No private folder for the instance's socket: %1 is open to other users")
                 .arg(platform->runtimeDir),
             QStringLiteral("✨ No instance lock: another start on %1 will not find this one")
                 .arg(platform->supportPath),
         })
        EXPECT_EQ(log.count(QStringLiteral(": ") + line + QLatin1Char('\n')), 1) << line.toStdString() << "\n"
                                                                                 << log.toStdString();
}

TEST_F(StartUpTest, ADataFolderThatCannotBeCreatedLeavesAWorkingWindow) {
    // A plain file stands where the data folder's parent should be, so the folder under it cannot
    // be created.
    QFile blocker(QDir(folder.path()).filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform->supportPath = QDir(blocker.fileName()).filePath(QStringLiteral("Quenmar Updater"));

    ::testing::internal::CaptureStderr();
    testing_support::await(quenmar::runDependencyInjection());
    testing_support::await(quenmar::launchApplication());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Without a log file the start line still appears, written to standard error.
    EXPECT_NE(printed.find(": ✨ App started with arguments ("), std::string::npos) << printed;

    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<quenmar::UpdaterWidget*>(widget))
            window = widget;
    }
    ASSERT_NE(window, nullptr);
    // The window is shown even without a data folder.
    EXPECT_TRUE(window->isVisible());
    delete window;
    testing_support::releaseServices();  // the page's start of the engine ends first
}

}  // namespace
