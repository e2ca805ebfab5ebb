#include "bridge/native_usb_detector.h"

#include "bridge/native_lib.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"
#include "utils/log.h"
#include "utils/native_loader.h"

namespace quenmar {

namespace {
constexpr toolkit::Duration kPollInterval{1000};
// Identification passes the device manager makes after an event, besides the first.
constexpr int kRepeatAfterEvent = 7;
}  // namespace

CUsbDetector* NativeUsbDetector::_self = nullptr;
NativeUsbDetector::Callback NativeUsbDetector::_callback;

NativeUsbDetector::NativeUsbDetector(Callback callback) {
    if (!_self)
        _self = NativeLib::usbLinks().create();
    if (callback)
        setCallback(std::move(callback));
}

void NativeUsbDetector::setCallback(Callback callback) {
    pollTimer_.cancel();
    pollTimer_ = toolkit::Scheduler::instance().periodic(kPollInterval, [] { NativeLib::usbLinks().process(_self); });
    _callback = std::move(callback);
    NativeLib::usbLinks().setCallback(_self, &NativeUsbDetector::nativeCallback);
}

void NativeUsbDetector::start() { NativeLib::usbLinks().start(_self); }

int NativeUsbDetector::count() { return NativeLib::usbLinks().count(_self); }

QStringList NativeUsbDetector::getDrives() {
    const int total = count();
    QStringList drives;
    for (int index = 0; index < total; ++index) {
        const char* path = NativeLib::usbLinks().get(_self, index);
        if (path)
            drives.append(copyNativeText(path));
    }
    log().emoji(marker::usb, QStringLiteral("Drives detected:"));
    for (const QString& drive : drives)
        log().emoji(marker::usb, drive);
    return drives;
}

QCoro::Task<bool> NativeUsbDetector::unmount(QString path) {
    // The native unmount uses none of the handle's state, so it may run beside the
    // poll and the listing on the loop.
    auto unmounting =
        toolkit::awaitDeviceWork(path, [self = _self, unmount = NativeLib::usbLinks().unmount, native = path.toUtf8()] {
            return unmount(self, native.constData()) == 1;
        });
    co_return co_await std::move(unmounting);
}

void NativeUsbDetector::reset() {
    if (_self)
        NativeLib::usbLinks().destroy(_self);
    _self = nullptr;
    _callback = nullptr;
}

void NativeUsbDetector::nativeCallback(int event) noexcept {
    toolkit::runGuarded([event] {
        log().emoji(marker::usb, QStringLiteral("USB interrupt - a device was ") +
                                     (event == 1 ? QStringLiteral("connected") : QStringLiteral("disconnected")));
        if (!_callback)
            return;
        // The callback may replace itself; keep the one called alive for the call.
        const Callback callback = _callback;
        NativeUsbDetector lister;
        callback(lister.getDrives(), kRepeatAfterEvent);
    });
}

}  // namespace quenmar
