#pragma once

#include <memory>

#include "cloud/account.h"
#include "cloud/cloud_pair_state.h"
#include "updater/updaters/device_update.h"

namespace quenmar {

// A device's cloud sign-in: the account it is signed in to (null when the sign-in
// failed) and where pairing it with an account stands. The cloud panel follows it.
class CloudAuthUpdate : public DeviceUpdate {
public:
    static inline const QString authTag = QStringLiteral("auth");

    explicit CloudAuthUpdate(std::shared_ptr<Account> signedIn);

    QString tag() const override { return authTag; }
    // A pairing cannot be cancelled: nothing happens.
    QCoro::Task<> cancel() override { co_return; }

    toolkit::ValueNotifier<std::shared_ptr<Account>> account;
    toolkit::ValueNotifier<CloudPairState> pairState{CloudPairState::notPaired};
};

}  // namespace quenmar
