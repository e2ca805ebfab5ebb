/*
 * Keeps one watcher, built on the first call to returns() or announce(), that follows the system's
 * reachability. It notifies its listeners only when the state changes into Online. announce()
 * notifies the same listeners by hand.
 */
#include "utils/network_return.h"

#include <QNetworkInformation>

namespace quenmar {

namespace {

class Returns : public toolkit::Listenable {
public:
    Returns() { watch(); }
    void tell() { notifyListeners(); }

private:
    void watch() {
        // NetworkManager's when it runs, else any that tells reachability (GLib's
        // monitor of the routes).
        if (!QNetworkInformation::loadDefaultBackend() &&
            !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        QNetworkInformation* information = QNetworkInformation::instance();
        // Starting from the current state means a system already online at start does not notify.
        // When no backend loads, last_ stays Unknown and nothing is connected.
        last_ = information->reachability();
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                         [this](QNetworkInformation::Reachability now) {
                             // Only a move into Online counts: Unknown or Disconnected to Online
                             // tells, while Online reported twice tells once.
                             const bool back = now == QNetworkInformation::Reachability::Online &&
                                               last_ != QNetworkInformation::Reachability::Online;
                             last_ = now;
                             if (back)
                                 tell();
                         });
    }

    QNetworkInformation::Reachability last_ = QNetworkInformation::Reachability::Unknown;
};

Returns& watched() {
    static Returns returns;
    return returns;
}

}  // namespace

toolkit::Listenable& NetworkReturn::returns() { return watched(); }

void NetworkReturn::announce() { watched().tell(); }

}  // namespace quenmar
