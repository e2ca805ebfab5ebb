#include "main.h"

#include "bridge/native_tavri_info.h"
#include "bridge/native_usb_detector.h"
#include "cloud/cloud.h"
#include "cloud/cloud_server_configs.h"
#include "toolkit/engine.h"
#include "toolkit/error_zone.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device_manager.h"
#include "updater/log_manager.h"
#include "updater/path_store.h"
#include "updater/ui/updater_widget.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/server_config.h"

namespace quenmar {

namespace {

void onCrash(const QString& error, const QString& stack) {
    log().emoji(marker::crash, QStringLiteral("Crash: ") + error + QStringLiteral(", stack: ") + stack);
}

QCoro::Task<> startUp() {
    // The services read their server addresses from memory, so this comes first.
    ServerConfig::load();
    co_await runDependencyInjection();
    toolkit::Engine::instance().show(new UpdaterWidget());
}

}  // namespace

// Each step creates, wires and registers its services in the fixed order;
// nothing else of the start-up runs while a step awaits.
QCoro::Task<> runDependencyInjection() {
    // 1. The log file, first of all: every later line, the next one included,
    //    reaches it.
    auto logManager = std::make_shared<LogManager>(PathStore::log());
    log().onLog = [file = logManager.get()](const QString& line) { file->write(line); };
    Injector::addSingleton<LogManager>(logManager);

    // 6. and 7. The device manager and the USB watcher that feeds it.
    auto deviceManager = std::make_shared<DeviceManager>();
    auto usbDetector = std::make_shared<NativeUsbDetector>([deviceManager](const QStringList& drives, int repeat) {
        deviceManager->refresh(drives, repeat);
    });

    // 8.
    auto cloud = std::make_shared<Cloud>(CloudServerConfigs::release());
    Injector::addSingleton(cloud);

    // 15. to 17.
    auto tavriInfo = std::make_shared<NativeTavriInfo>();
    deviceManager->tavriInfo = tavriInfo;
    deviceManager->detectors = {std::make_shared<TavriDetector>(tavriInfo), std::make_shared<DrovoDetector>()};

    deviceManager->setOnGetDrives([usbDetector] { return usbDetector->getDrives(); });
    deviceManager->setOnUnmount([usbDetector](const QString& path) { return usbDetector->unmount(path); });
    usbDetector->start();

    Injector::addSingleton(deviceManager);
    Injector::addSingleton(usbDetector);
    co_return;
}

void main() {
    toolkit::setErrorHandler(onCrash);
    toolkit::spawn(startUp());
}

}  // namespace quenmar
