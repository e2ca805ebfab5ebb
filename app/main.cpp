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
#include "updater/ui/updater_widget.h"
#include "utils/injector.h"
#include "utils/log.h"

namespace quenmar {

namespace {

void onCrash(const QString& error, const QString& stack) {
    log().emoji(marker::crash, QStringLiteral("Crash: ") + error + QStringLiteral(", stack: ") + stack);
}

QCoro::Task<> startUp() {
    co_await runDependencyInjection();
    toolkit::Engine::instance().show(new UpdaterWidget());
}

}  // namespace

QCoro::Task<> runDependencyInjection() {
    auto deviceManager = std::make_shared<DeviceManager>();
    auto usbDetector = std::make_shared<NativeUsbDetector>([deviceManager](const QStringList& drives, int repeat) {
        deviceManager->refresh(drives, repeat);
    });

    auto cloud = std::make_shared<Cloud>(CloudServerConfigs::release());
    Injector::addSingleton(cloud);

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
