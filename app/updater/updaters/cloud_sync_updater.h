#pragma once

#include <memory>

#include "updater/updaters/updater.h"

namespace quenmar {

class Account;

// Base of the cloud updaters that work for a signed-in device (flights, collections,
// maps, weather maps, NOTAM): their analyses wait until the sign-in updater has
// stored the device's account.
class CloudSyncUpdater : public Updater {
public:
    // Nothing remote to fetch: the analyses ask the cloud for each device.
    QCoro::Task<> refresh() override;

    // The account returned to the latest analysis, of whichever device.
    std::shared_ptr<Account> account;

protected:
    explicit CloudSyncUpdater(Cloud& cloud);

    // Waits, once a second and without limit, until the device is signed in; keeps
    // the account in `account` and returns it.
    QCoro::Task<std::shared_ptr<Account>> signedIn(const Device& device);
};

}  // namespace quenmar
