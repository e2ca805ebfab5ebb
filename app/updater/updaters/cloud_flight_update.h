#pragma once

#include <memory>
#include <vector>

#include "cloud/flight.h"
#include "updater/updaters/subscribed_update.h"

namespace quenmar {

class Account;

// The flight logs of one device that its account has not received yet. A flight
// leaves the list once uploaded; one that was not stays.
class CloudFlightUpdate : public SubscribedUpdate {
public:
    static inline const QString uploadTag = QStringLiteral("upload");

    CloudFlightUpdate(std::vector<Flight> toUpload, std::shared_ptr<const Account> account);

    QString tag() const override { return uploadTag; }

    // In listing order, read without their content.
    std::vector<Flight> toUpload;
    // The account of the analysis, which the run uploads to.
    std::shared_ptr<const Account> account;
};

}  // namespace quenmar
