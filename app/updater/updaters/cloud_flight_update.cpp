/*
 * Builds a CloudFlightUpdate by moving in the flights and their account.
 */
#include "updater/updaters/cloud_flight_update.h"

namespace quenmar {

CloudFlightUpdate::CloudFlightUpdate(std::vector<Flight> toUpload, std::shared_ptr<const Account> account)
    : toUpload(std::move(toUpload)), account(std::move(account)) {}

}  // namespace quenmar
