/*
 * Waits until the app's network object has no running reply, then resets the USB detector, the log
 * hook and the injector, in that order.
 */
#include "support/services.h"

#include <QNetworkReply>
#include <algorithm>

#include "bridge/native_usb_detector.h"
#include "support/pump.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/network.h"

namespace testing_support {

bool networkQuiet() {
    int quietTurns = 0;
    return pumpUntil([&] {
        const auto replies = quenmar::network().findChildren<QNetworkReply*>();
        const bool busy =
            std::any_of(replies.begin(), replies.end(), [](const QNetworkReply* reply) { return reply->isRunning(); });
        // A running reply sets the count back to zero, so only five quiet checks in a row end the
        // wait.
        quietTurns = busy ? 0 : quietTurns + 1;
        return quietTurns >= 5;
    });
}

void releaseServices() {
    networkQuiet();
    quenmar::NativeUsbDetector::reset();
    quenmar::log().onLog = nullptr;
    quenmar::Injector::reset();
}

}  // namespace testing_support
