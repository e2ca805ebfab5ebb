/*
 * Builds a device's sign-in update from an account and passes both of its notifiers to
 * forwardChanges.
 */
#include "updater/updaters/cloud_auth_update.h"

namespace quenmar {

CloudAuthUpdate::CloudAuthUpdate(std::shared_ptr<Account> signedIn) : account(std::move(signedIn)) {
    forwardChanges(account);
    forwardChanges(pairState);
}

}  // namespace quenmar
