#include "main.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "application.h"
#include "bridge/native_application.h"
#include "bridge/native_exe_info.h"
#include "bridge/native_tavri_info.h"
#include "bridge/native_usb_detector.h"
#include "cloud/cloud.h"
#include "cloud/cloud_server_configs.h"
#include "toolkit/engine.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"
#include "toolkit/platform.h"
#include "toolkit/single_instance.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/quadrel_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device_manager.h"
#include "updater/log_manager.h"
#include "updater/path_store.h"
#include "updater/rss_manager.h"
#include "updater/settings.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_fonts.h"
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
#include "utils/process_exit.h"
#include "utils/server_config.h"

namespace quenmar {

namespace {

constexpr double appVersion = 5.0;

void onCrash(const QString& error, const QString& stack) {
    log().emoji(marker::crash, QStringLiteral("Crash: ") + error + QStringLiteral(", stack: ") + stack);
}

// A rule the program keeps through its files in the data folder is decided before
// anything touches that folder (the log's rotation first of all); the platform's rule
// once the services are registered.
bool decidesBeforeRegistration() { return Application::keepsOwnInstance(); }

QCoro::Task<> startUp() {
    auto application = makeApplication();
    if (decidesBeforeRegistration() && !co_await keepsOnlyInstance(*application))
        co_return;
    // The services read their server addresses from memory, so this comes first; read
    // on the pool, since the file may be a megabyte of JSON.
    auto reading = toolkit::awaitOffLoop([] { return ServerConfig::read(); });
    ServerConfig::install(co_await std::move(reading));
    co_await runDependencyInjection(std::move(application));
    co_await launchApplication();
}

}  // namespace

std::shared_ptr<Application> makeApplication() {
    return std::make_shared<Application>(
        std::make_shared<NativeApplication>(), PathStore::forApplication(), appVersion,
        Application::_getBuildNumber(PathStore::exe()).value_or(Application::fallbackBuildNumber));
}

QCoro::Task<bool> keepsOnlyInstance(Application& application) {
    if (co_await application.isSingleInstance()) {
        co_await application.lock();
        if (const std::optional<QString> why = application.unwritableData())
            std::fprintf(stderr, "%s cannot be written (%s): settings, the log and the flight record are not kept\n",
                         qUtf8Printable(PathStore::applicationData()), qUtf8Printable(*why));
        co_return true;
    }
    if (co_await application.bringLockedToFront()) {
        exitProcess(0);
        co_return false;
    }
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(toolkit::SingleInstance::reachLimit);
    std::fprintf(stderr, "Another start runs on %s and did not answer within %d s\n",
                 qUtf8Printable(PathStore::applicationData()), static_cast<int>(limit.count()));
    exitProcess(1);
    co_return false;
}

QCoro::Task<> runDependencyInjection() { return runDependencyInjection(makeApplication()); }

// Each step creates, wires and registers its services in the fixed order;
// nothing else of the start-up runs while a step awaits.
QCoro::Task<> runDependencyInjection(std::shared_ptr<Application> application) {
    // The log file, first of all: every later line, the next one included, reaches it.
    auto logManager = std::make_shared<LogManager>(PathStore::log());
    log().onLog = [file = logManager.get()](const QString& line) { file->write(line); };
    Injector::addSingleton<LogManager>(logManager);

    // The application object, and the start line with the arguments the runner hands over.
    Injector::addSingleton(application);
    log().emoji(marker::start,
                QStringLiteral("App started with arguments (") + application->arguments() + QLatin1Char(')'));
    // Found before the log existed; the file keeps them for the support mail.
    for (const QString& problem : ServerConfig::loadProblems() + application->instanceProblems())
        log().emoji(marker::start, problem);

    // The settings; listened to after loading, so only a later change creates or deletes
    // the start-up shortcut.
    const QString settingsFile = PathStore::settings();
    // Read on the pool, where the file's JSON is also let go: it may be a megabyte.
    auto readingSettings = toolkit::awaitOffLoop([settingsFile] { return Settings::fromFile(settingsFile); });
    auto settings = co_await std::move(readingSettings);
    settings->runOnStartup.addListener(
        [application, store = settings.get()] { toolkit::spawn(application->autorun(store->runOnStartup.value())); });
    Injector::addSingleton(settings);

    // The web addresses of the maker's servers; the first page waits for this download
    // (or its failure).
    UriStore uriStore = co_await UriStore::fromUri(PathStore::uriStore());
    Injector::addSingleton(std::make_shared<UriStore>(std::move(uriStore)));

    // The device manager and the USB watcher that feeds it.
    auto deviceManager = std::make_shared<DeviceManager>();
    auto usbDetector = std::make_shared<NativeUsbDetector>(
        [deviceManager](const QStringList& drives, int repeat) { deviceManager->refresh(drives, repeat); });

    // The cloud client, shared by the cloud updaters.
    auto cloud = std::make_shared<Cloud>(CloudServerConfigs::release());
    Injector::addSingleton(cloud);

    const UriStore& addresses = Injector::get<UriStore>();

    // The support mail, which can attach the log file.
    Injector::addSingleton(
        std::make_shared<Emailer>(QUrl(addresses.mailInfo), PathStore::log(), appVersion, application->buildNumber));

    // The self-update; the main page sets its dialog.
    auto autoUpdater = std::make_shared<AutoUpdater>(
        QStringLiteral("current_version_tavritray"),
        toolkit::Platform::current().isWindows() ? addresses.installerOnWindows : addresses.installerOnMac);

    // The updaters, each registered and handed to the device manager in its place.
    // Every version table the software updater reads also drives the self-update.
    auto softwareUpdater = std::make_shared<SoftwareUpdater>(
        std::make_shared<NativeExeInfo>(),
        [weak = std::weak_ptr(autoUpdater)](const SoftwareUpdater::Versions& versions) {
            if (const auto autoUpdater = weak.lock())
                toolkit::spawn(autoUpdater, autoUpdater->onRefresh(versions));
        });
    auto airspaceUpdater = std::make_shared<AirspaceUpdater>();
    auto airportUpdater = std::make_shared<AirportUpdater>();
    auto cloudAuthUpdater = std::make_shared<CloudAuthUpdater>(*cloud);
    auto cloudFlightUpdater = std::make_shared<CloudFlightUpdater>(*cloud);
    auto cloudCollectionUpdater = std::make_shared<CloudCollectionUpdater>(*cloud);
    auto cloudMapsUpdater = std::make_shared<CloudMapsUpdater>(*cloud);
    auto cloudWeatherUpdater = std::make_shared<CloudWeatherUpdater>(*cloud);
    auto cloudNotamUpdater = std::make_shared<CloudNotamUpdater>(*cloud);
    Injector::addSingleton(autoUpdater);
    Injector::addSingleton(softwareUpdater);
    Injector::addSingleton(airspaceUpdater);
    Injector::addSingleton(airportUpdater);
    Injector::addSingleton(cloudAuthUpdater);
    Injector::addSingleton(cloudFlightUpdater);
    Injector::addSingleton(cloudCollectionUpdater);
    Injector::addSingleton(cloudMapsUpdater);
    Injector::addSingleton(cloudWeatherUpdater);
    Injector::addSingleton(cloudNotamUpdater);
    // The sign-in analyses first: the other cloud updaters wait for its account.
    deviceManager->registerUpdater(cloudAuthUpdater);
    deviceManager->registerUpdater(softwareUpdater);
    deviceManager->registerUpdater(airspaceUpdater);
    deviceManager->registerUpdater(airportUpdater);
    deviceManager->registerUpdater(cloudFlightUpdater);
    deviceManager->registerUpdater(cloudCollectionUpdater);
    deviceManager->registerUpdater(cloudMapsUpdater);
    deviceManager->registerUpdater(cloudWeatherUpdater);
    deviceManager->registerUpdater(cloudNotamUpdater);

    // How a volume is identified (the Tavri reader and the detectors, tried in this
    // order), and the USB watcher, started once the manager can ask it for drives and ejects.
    auto tavriInfo = std::make_shared<NativeTavriInfo>();
    deviceManager->tavriInfo = tavriInfo;
    deviceManager->detectors = {std::make_shared<TavriDetector>(tavriInfo), std::make_shared<DrovoDetector>(),
                                std::make_shared<QuadrelDetector>()};

    deviceManager->setOnGetDrives([usbDetector] { return usbDetector->getDrives(); });
    deviceManager->setOnUnmount([usbDetector](const QString& path) { return usbDetector->unmount(path); });
    usbDetector->start();

    Injector::addSingleton(deviceManager);
    Injector::addSingleton(usbDetector);

    // The news; the main page reads it once and shows its item.
    Injector::addSingleton(std::make_shared<RssManager>());

    // The icon pictures, built once.
    Injector::addSingleton(std::make_shared<AssetManager>());
}

QCoro::Task<> launchApplication() {
    Application& application = Injector::get<Application>();
    if (!decidesBeforeRegistration() && !co_await keepsOnlyInstance(application))
        co_return;
    if (application.runsAfterStartup())
        application.minimize();
    toolkit::Engine::instance().show(new UpdaterWidget());
}

void main() {
    // The UI binding: the brand font's faces before any text is drawn.
    BrandFonts::load();
    toolkit::setErrorHandler(onCrash);
    toolkit::spawn(startUp());
}

}  // namespace quenmar
