#pragma once

#include "updater/updaters/updater.h"

namespace quenmar {

// Signs every device in to the cloud once (the other cloud updaters wait for that
// account) and, on request, pairs a device with a user's account in the browser.
class CloudAuthUpdater : public Updater {
public:
    explicit CloudAuthUpdater(Cloud& cloud);

    QString tag() const override;
    // Nothing remote to fetch.
    QCoro::Task<> refresh() override;
    // Signs the device in and attaches its update, unless it has one; reports
    // LOGGED_IN whether or not the cloud signed it in. When the cloud could not be
    // reached it attaches nothing and raises that failure, so that the analysis is
    // tried again.
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Opens the pairing page, calls done once the pairing request has ended, then
    // signs the device in again; reports PAIRED when that gives an account.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;
};

}  // namespace quenmar
